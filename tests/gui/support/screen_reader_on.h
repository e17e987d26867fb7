// Makes Qt's accessibility active in this test program, as a screen reader attached to the
// desktop does, so that the windows raise their accessibility events.
#pragma once

void TurnScreenReaderOn();
