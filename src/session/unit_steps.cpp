/*
 * Registers the request, SD batch and image upload steps on one session driver.
 */
#include "session/unit_steps.h"
#include "session/requests.h"
#include "transfer/image_upload.h"
#include "transfer/sd_batch.h"

namespace mfd {

void registerUnitSteps(SessionDriver &driver)
{
    registerRequestSteps(driver);
    registerSdSteps(driver);
    registerImageSteps(driver);
}

} // namespace mfd
