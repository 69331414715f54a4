#pragma once
#include "legacy/LegacyEdition.h"
#include "platform/Edition.h"
#include "tests/app/ModuleFixture.h"

// The earlier edition's window, with a fresh simulated module to connect to; the current edition again
// afterwards.
class LegacyFixture : public ModuleFixture {
protected:
    void SetUp() override {
        StartLegacyEdition();
        ModuleFixture::SetUp();
    }
    void TearDown() override {
        ModuleFixture::TearDown();
        g_edition = Edition::Whorlix;
        SetDialogProfile(nullptr);
    }
};
