// Device loss: the device is thrown away and made again; graph handles and their restore
// sources survive, and the installed graph-restore callback refills them.
#pragma once

// Null installs the built-in ReloadAllGraphs. 0.
int InstallGraphRestoreCallback(void (*callback)(void));
// The installed callback (or ReloadAllGraphs).
void RunGraphRestoreCallback();
// Makes the device again after a loss and rewrites its state. 0.
int RestoreGraphicsAfterLoss();
// Mode 0 only: the restore after a loss.
int ResetGraphicsDevice(int mode, int width, int height, int colourBits, int refreshRate);
// Releases the device objects of every graph's pixel store and every movie's YUV surface;
// handles and records stay. 0.
int ReleaseDeviceResources();
// Makes every graph's missing device objects again (cleared), and the movies' surfaces. 0.
int RecreateDeviceResources();
