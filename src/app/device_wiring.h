// device_wiring.h: the target connection's service tables and its listeners,
// as the wiring installs them. GUI thread only.
#pragma once

struct DEVICE_SERVICES;
struct PROBELIB_SERVICES;
struct PROBEAPI_SERVICES;
struct GDB_SERVICES;
struct DEVEVT_SERVICES;
struct DEVCORE_SERVICES;
struct DEVSNAP_SERVICES;
class CDeviceEventListener;

// The tables as APP_InstallServices installs them.
const DEVICE_SERVICES* APP_DeviceServices();
const PROBELIB_SERVICES* APP_ProbeLibServices();
const PROBEAPI_SERVICES* APP_ProbeApiServices();
const GDB_SERVICES* APP_GdbServices();
const DEVEVT_SERVICES* APP_DevEvtServices();
const DEVSNAP_SERVICES* APP_SnapshotServices();

// The device's core services as the loaded core plug-in gives them; a slot
// the plug-in lacks stays null.
DEVCORE_SERVICES APP_MakeDeviceCoreServices();
// The target-data cache's listener on the device's events, made on the
// first call and never destroyed.
CDeviceEventListener* APP_DataCacheListener();
// Adds, once, the listener that follows the connection settings with the
// probe backend (APP_SelectProbeBackend).
void APP_AddHostIfListener();
