/* fake_vexo.h - a scriptable fake of the probe library for tests of the
 * binding and the probe backend.
 *
 * It is built twice, each as "libVexo_x64.so" in a folder of its own, so a
 * binding that looks for the library by name in a folder finds it:
 *   <build>/tests/fake_vexo/full/     every entry point below
 *   <build>/tests/fake_vexo/minimal/  without VEXO_ReadMemZonedEx and with no
 *                                     extension functions (an older library)
 * The test scripts its answers with FAKEVEXO_Set / FAKEVEXO_SetText and
 * reads what was called with FAKEVEXO_GetCallCount / FAKEVEXO_GetLastCommand.
 * It runs no target: memory reads answer a counting byte pattern.
 */
#ifndef FAKE_VEXO_H
#define FAKE_VEXO_H

#ifdef __cplusplus
extern "C" {
#endif

/* Keys of FAKEVEXO_Set (numbers):
 *   "IsHalted"         value IsHalted returns (default 1; -1 = no connection)
 *   "ConnectFailures"  number of Connect calls that fail before one succeeds
 *   "Version"          VEXO_GetDLLVersion (default 79001)
 *   "Bma"              extension function 10 answer (default 1)
 *   "Endian"           extension function 12 answer (default 0)
 *   "Halt"             VEXO_Halt result (default 0)
 *   "Step"             VEXO_Step result (default 0)
 * Keys of FAKEVEXO_SetText:
 *   "OpenError"        text VEXO_Open returns (empty: success)
 *   "CommandAnswer"    answer every VEXO_ExecCommand gives (empty: success)
 */
void FAKEVEXO_Reset(void);
void FAKEVEXO_Set(const char* key, long long value);
void FAKEVEXO_SetText(const char* key, const char* text);
int FAKEVEXO_GetCallCount(const char* entryPoint);
const char* FAKEVEXO_GetLastCommand(void);

#ifdef __cplusplus
}
#endif

#endif
