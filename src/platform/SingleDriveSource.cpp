/*
 * Narrows another drive source so that discovery sees only the named drive.
 */
#include "platform/SingleDriveSource.h"

#include <utility>

SingleDriveSource::SingleDriveSource(ScsiDriveSource& source, std::string name)
    : m_source(source), m_name(std::move(name)) {}
