#pragma once
#include "cli/CliContext.h"
#include "cli/CommandArgs.h"

// One function per command; each reports its outcome and returns the exit status.

// Ports and the device itself.
int RunPorts(CliContext& context, const CommandArgs& args);
int RunTest(CliContext& context, const CommandArgs& args);
int RunInfo(CliContext& context, const CommandArgs& args);
int RunStandby(CliContext& context, const CommandArgs& args);
int RunAdjustSensor(CliContext& context, const CommandArgs& args);
int RunSnGet(CliContext& context, const CommandArgs& args);
int RunSnSet(CliContext& context, const CommandArgs& args);
int RunParamGet(CliContext& context, const CommandArgs& args);
int RunParamSet(CliContext& context, const CommandArgs& args);
int RunUpgrade(CliContext& context, const CommandArgs& args);
// The udev rule for the module plugged in.
int RunUdevRule(CliContext& context, const CommandArgs& args);

// Fingers on the sensor.
int RunEnroll(CliContext& context, const CommandArgs& args);
int RunVerify(CliContext& context, const CommandArgs& args);
int RunIdentify(CliContext& context, const CommandArgs& args);
int RunPress(CliContext& context, const CommandArgs& args);

// The template database.
int RunCount(CliContext& context, const CommandArgs& args);
int RunList(CliContext& context, const CommandArgs& args);
int RunEmptyId(CliContext& context, const CommandArgs& args);
int RunStatus(CliContext& context, const CommandArgs& args);
int RunBroken(CliContext& context, const CommandArgs& args);
int RunDelete(CliContext& context, const CommandArgs& args);
int RunDeleteAll(CliContext& context, const CommandArgs& args);

// Templates and images as files.
int RunTemplateGet(CliContext& context, const CommandArgs& args);
int RunTemplatePut(CliContext& context, const CommandArgs& args);
int RunTemplatePutDir(CliContext& context, const CommandArgs& args);
int RunImageGet(CliContext& context, const CommandArgs& args);
int RunEnrollImages(CliContext& context, const CommandArgs& args);
int RunIdentifyImage(CliContext& context, const CommandArgs& args);

// The whole template database: backups, restores, clones, folders of template files.
int RunBackup(CliContext& context, const CommandArgs& args);
int RunRestore(CliContext& context, const CommandArgs& args);
int RunClone(CliContext& context, const CommandArgs& args);
int RunCompare(CliContext& context, const CommandArgs& args);
int RunExport(CliContext& context, const CommandArgs& args);
int RunImport(CliContext& context, const CommandArgs& args);

// The earlier edition's own commands.
int RunNoteGet(CliContext& context, const CommandArgs& args);
int RunNoteSet(CliContext& context, const CommandArgs& args);
int RunIap(CliContext& context, const CommandArgs& args);

// The production station.
int RunStationRun(CliContext& context, const CommandArgs& args);
int RunStationReport(CliContext& context, const CommandArgs& args);
int RunStationExport(CliContext& context, const CommandArgs& args);
