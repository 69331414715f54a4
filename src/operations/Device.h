#pragma once
#include <optional>
#include <string>

#include "operations/FieldText.h"
#include "operations/OperationSink.h"
#include "operations/Outcome.h"
#include "operations/Params.h"

class CCommunication;

// The module itself: whether it answers, what it says of itself, its serial number, standby, the sensor's
// adjustment and the earlier edition's IAP mode. The module's texts are in the system's narrow character
// set; the outcomes hold them as UTF-8 (see FieldText.h).

// Whether the module answers: on failure the text is the one the programs show for a module that does not.
Outcome TestConnection(CCommunication& link);

struct DeviceInfoOutcome : Outcome {
    std::string info;
};

// The module's information text.
DeviceInfoOutcome ReadDeviceInfo(CCommunication& link);

struct SerialNumberOutcome : Outcome {
    std::string serialNumber;
};

SerialNumberOutcome ReadSerialNumber(CCommunication& link);

// Nothing when the serial number, in the narrow character set, fits the module's 16 bytes; else why not.
std::optional<TextTooLong> SerialNumberTooLong(const std::string& narrow);

// Sends the serial number, zero-filled to the module's 16 bytes. One that does not fit is declined and
// nothing is sent.
Outcome WriteSerialNumber(CCommunication& link, const std::string& narrow);

struct ModuleSummaryOutcome : Outcome {
    std::optional<std::string> info;          // once read
    std::optional<std::string> serialNumber;  // once read
    ParamValues params{};                     // on success
};

// The information text, the serial number and every parameter, read in that order; the first failure ends
// it. The text on success is that of the information alone.
ModuleSummaryOutcome ReadModuleSummary(CCommunication& link);

Outcome EnterStandby(CCommunication& link);

// Asks the user to keep the sensor free, then has the module adjust it (which may take many seconds: the
// request is prompted first, so that a front end shows it before the long exchange).
Outcome AdjustSensor(CCommunication& link, OperationSink& sink);

// The earlier edition's command that puts the module into its IAP mode.
Outcome EnterIapMode(CCommunication& link);
