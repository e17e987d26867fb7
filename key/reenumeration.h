// Presence checks while a key restarts and re-enumerates.
#pragma once

struct KeyConnection;

// 1 when COM<portNumber> belongs to an attached key, else 0.
int IsKeyPortPresent(int portNumber);
// Waits (at most 13 s) for the key's port to go and come back; 0 when it is present at the end.
int WaitForReenumeration(KeyConnection *connection);
