// Prints every message that takes arguments (kMsgArguments) with one sample
// value per conversion, through the same checked call the engine makes:
// Samples::of<C>() gives the value for the argument class C ('s' text,
// 'i' int, 'L' long long, 'd' double).
#pragma once
#include <cstddef>
#include <iterator>
#include <string>
#include <utility>

#include "messages/log.h"

namespace every_message_detail {

constexpr std::size_t length(const char* s) { return std::char_traits<char>::length(s); }

template <typename Samples, std::size_t I, std::size_t... J>
void print_one(std::index_sequence<J...>)
{
    constexpr Msg m = static_cast<Msg>(kMsgArguments[I].number);
    msg_info(m, Samples::template of<kMsgArguments[I].classes[J]>()...);
}

template <typename Samples, std::size_t... I>
void print_all(std::index_sequence<I...>)
{
    (print_one<Samples, I>(std::make_index_sequence<length(kMsgArguments[I].classes)>()), ...);
}

}  // namespace every_message_detail

// Prints std::size(kMsgArguments) lines, in the table's order.
template <typename Samples>
void print_every_message()
{
    every_message_detail::print_all<Samples>(std::make_index_sequence<std::size(kMsgArguments)>());
}
