// Method selection: builds and releases the method context of a block's
// method code. The low four bits of the code select the context kind: 3 and
// 4 the ADC context, 0 to 2 the record-method context, every other value the
// DC8 context. Every context's first word points to itself.
#pragma once
#include <cstdint>

enum class MethodKind { Record, Adc, Dc8 };

// The context kind of a method code (low four bits).
MethodKind method_kind(int code);

// True for the methods the read side can decode: 0 to 4, 8 and 9.
bool method_known(int code);

// Builds a context for the code's method, mode (0 decompress, 1 compress,
// 2 and 3 both), character set (1 ASCII, 0 EBCDIC) and option character.
// Returns 0 with the context; the record-method builder's 20 (mode), 22
// (method) or 26 (character set); -1 for no memory and for any argument the
// ADC and DC8 builders refuse. The context stays null on failure.
int method_create(int code, int mode, int charset, std::uint8_t option, void*& context);

// Releases a context by the kind of the code it was built for: 0, or -1
// when its self pointer does not match (nothing is released then). A null
// context answers 0.
int method_release(int code, void* context);
