#pragma once
// Everything the unit is asked past the session's opening, in steps: the request table, the SD
// batch and the flash image upload.

namespace mfd {

class SessionDriver;

// UnitSession calls this once. The steps ask the driver's ValueSources for values only when they
// run, so they may be filled in before or after.
void registerUnitSteps(SessionDriver &driver);

} // namespace mfd
