#pragma once
// Everything the unit is asked past the session's opening, in steps: the request table, the SD
// batch and the flash image upload.

namespace mfd {

class SessionDriver;

// A front end calls this once. The steps ask the driver's Frontend for values and records only
// when they run, so it may be filled in before or after.
void registerUnitSteps(SessionDriver &driver);

} // namespace mfd
