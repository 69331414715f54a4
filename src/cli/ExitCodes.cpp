/*
 * Maps a device link result to an exit status: 0, link or module.
 */
#include "cli/ExitCodes.h"

#include "protocol/Commands.h"

int ExitForResult(int nResult) {
    if (nResult == 0) {
        return CLI_EXIT_OK;
    }
    return nResult == COMM_FAILED ? CLI_EXIT_LINK : CLI_EXIT_MODULE;
}
