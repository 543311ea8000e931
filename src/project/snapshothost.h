// snapshothost.h: the session files' host table that reaches the target
// through the device's snapshot host.
#pragma once

#include "project/session.h"

const SESSION_HOST_CALLBACKS* SESSION_DeviceSnapshotHost();
