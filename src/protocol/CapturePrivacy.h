#pragma once
#include "protocol/Pcapng.h"

// Captures without templates and finger images: the data packets of UpTemplate, DownTemplate, UpImage and
// DownImage and the raw image transfers over USB keep their length and head, but their payload becomes
// zeros (a response data packet keeps its result code), the checksum loses what the payload added to it (a
// sound packet stays sound, a damaged one stays as far off), and the
// record is flagged CAPTURE_FLAG_PAYLOAD_LEFT_OUT with the comment CAPTURE_PAYLOAD_LEFT_OUT. Everything
// else (firmware included) stays as it was.

extern const char* const CAPTURE_PAYLOAD_LEFT_OUT;  // "payload left out"

// Whether the record carries a template or an image.
bool HoldsPrivatePayload(const CaptureRecord& record);
// Leaves its payload out when it carries one; false when there was nothing to leave out.
bool LeaveOutPayload(CaptureRecord& record);
