// Presence checks while a key restarts and re-enumerates.
#pragma once

struct KeyConnection;

// Waits (at most 13 s) for the key's port to go and come back; 0 when it is present at the end.
int WaitForReenumeration(KeyConnection *connection);
