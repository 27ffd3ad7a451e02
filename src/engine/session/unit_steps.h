#pragma once
// Everything the unit is asked past the session's opening, in steps: the request table, the SD
// batch and the flash image upload.

namespace mfd {

class SessionDriver;

// UnitSession calls this once.
void registerUnitSteps(SessionDriver &driver);

} // namespace mfd
