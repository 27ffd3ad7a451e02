/*
 * Registers the request steps, then the SD batch steps, then the image upload steps, all with one
 * driver.
 */
#include "engine/unit_steps.h"
#include "engine/requests.h"
#include "engine/image_upload.h"
#include "engine/sd_batch.h"

namespace mfd {

void registerUnitSteps(SessionDriver &driver)
{
    registerRequestSteps(driver);
    registerSdSteps(driver);
    registerImageSteps(driver);
}

} // namespace mfd
