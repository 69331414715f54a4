/*
 * Names a bulk transfer by the link's progress kind; any kind not listed reads as "Transferring".
 */
#include "operations/Texts.h"

#include "protocol/Communication.h"

const char* TransferText(intptr_t kind) {
    switch (kind) {
        case PROGRESS_DOWN_IMAGE:
            return "Downloading image";
        case PROGRESS_UP_IMAGE:
            return "Uploading image";
        case PROGRESS_FIRMWARE:
            return "Downloading firmware";
        default:
            return "Transferring";
    }
}
