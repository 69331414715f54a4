#pragma once
#include <QString>
#include <cstdint>

class CRidgeonDlg;

// Time the sensor needs after it is switched on before it can tell whether a finger lies on it.
constexpr uint32_t SENSOR_SETTLE_MS = 50;

enum class FingerWait { Captured, Canceled, Failed };

// Polls the module until it captures a finger, pumping window events between polls so that Stop gets
// through. On Stop the result text becomes cancelText, on a failed exchange failText.
FingerWait WaitForFinger(CRidgeonDlg& dlg, const QString& cancelText, const QString& failText);
