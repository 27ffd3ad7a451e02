/*
 * Registers the request, SD batch and image upload steps on one driver, in that order.
 */
#include "engine/session/unit_steps.h"
#include "engine/session/requests.h"
#include "engine/session/image_upload.h"
#include "engine/session/sd_batch.h"

namespace mfd {

void registerUnitSteps(SessionDriver &driver)
{
    registerRequestSteps(driver);
    registerSdSteps(driver);
    registerImageSteps(driver);
}

} // namespace mfd
