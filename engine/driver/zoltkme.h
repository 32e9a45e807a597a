/* Interface for writers of a key-management exit library (zoltkme.so).
 *
 * The engine loads the library at run time and calls one procedure with C
 * linkage and ten pointer arguments:
 *
 *   function     -1 open (arguments 3 to 8 are null), 0 key for reading an
 *                archive, 1 key and user data for writing an archive
 *   rc           out: 0 success, anything else failure
 *   parmLength   length of parm
 *   parm         the exit parameter text of the request (not terminated)
 *   dataLength   in: length of data (0) or capacity of data (1);
 *                out (function 1): length of the data returned
 *   data         function 0: the archive's user data; 1: user data to store
 *   keyLength    in: capacity (66); out: length of the key
 *   key          out: the key bytes
 *   msgLength    in: capacity (128); out: length of a message, 0 for none
 *   msg          out: message text (not terminated)
 */
#ifndef ZOLTKME_H
#define ZOLTKME_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*zoltkme_proc)(int32_t* function, int32_t* rc, int32_t* parmLength, char* parm,
                             int32_t* dataLength, unsigned char* data, int32_t* keyLength,
                             unsigned char* key, int32_t* msgLength, char* msg);

#ifdef __cplusplus
}
#endif
#endif
