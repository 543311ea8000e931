// capstone_arm_only.cpp: the plug-in decodes ARM code only. Capstone's
// dispatch names every architecture's set-up, so a static link would pull
// in all of their decoder tables (about 5 MB, most of them relocated on
// every load); these stand-ins answer for the others that the architecture
// is not there, and the link leaves their tables out. Used only where a
// configure check has seen Capstone linked so still decode ARM code
// (platform/coreplugins/arm/CMakeLists.txt).
#include <capstone/capstone.h>

#include <cstddef>

struct cs_struct;

// One line: the configure check reads this file into a CMake string.
#define _ZCP_NO_ARCH(name) extern "C" cs_err name##_global_init(cs_struct*) { return CS_ERR_ARCH; } extern "C" cs_err name##_option(cs_struct*, cs_opt_type, size_t) { return CS_ERR_OPTION; }

_ZCP_NO_ARCH(AArch64)
_ZCP_NO_ARCH(EVM)
_ZCP_NO_ARCH(M680X)
_ZCP_NO_ARCH(M68K)
_ZCP_NO_ARCH(Mips)
_ZCP_NO_ARCH(PPC)
_ZCP_NO_ARCH(Sparc)
_ZCP_NO_ARCH(SystemZ)
_ZCP_NO_ARCH(TMS320C64x)
_ZCP_NO_ARCH(X86)
_ZCP_NO_ARCH(XCore)
