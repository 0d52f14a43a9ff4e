/*
 * Reading memory that another part of the process hands over by address (the "FullPacket"
 * message): not a name of the real interface. The stand-in implements it for Linux; a build
 * against a real host supplies its own for that platform.
 */
#ifndef MAXSDK_MEMORY_H
#define MAXSDK_MEMORY_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Copies size bytes from address, in this process, to destination without faulting on an
   address that is not readable. 0 = copied; 1 = some of the bytes are not readable (what was
   copied is not to be used). Where the system offers no such read (the call is missing or not
   permitted), the bytes are copied by a plain read, which faults as reading them in place would. */
int maxsim_readmemory(const void* address, void* destination, size_t size);

#ifdef __cplusplus
}
#endif

#endif
