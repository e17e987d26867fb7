// The update run, on the polling thread once the dialog asked for it (app/update_worker.cpp).
#pragma once

// Takes the key into its bootloader, writes the image, restarts the key and sends the dialog
// the run's one outcome; the worker is back at polling when it returns. The computer is kept
// from sleeping and shutting down meanwhile (app/sleep_hold.h), and released however it ends.
void RunUpdate();
// Copies the image built into the program into a fresh buffer of the worker's: its length, or 0
// when no buffer could be had.
int LoadFirmwareImage();
// Forgets the run's key and state so that the next probe starts afresh.
void ResetUpdate();
