/*
 * Turns the two delay vectors of a finished run into one OSC bundle for the object's hand-off;
 * without a hand-off the results are dropped.
 */
#include "CalibrationListener.h"

#include "VornCalibrateDelay.h"
#include "osc/KelOscBundle.h"

CalibrationListener::~CalibrationListener()
{
    if (object->msp.processor != nullptr)
        object->msp.processor->RemoveListener(this);
}

void CalibrationListener::CalibrationDone(const kel::Vector<double>& compensation, const kel::Vector<double>& measured)
{
    kel::OscBundle bundle;
    bundle.AddNewMessage("/measured/delays", measured);
    bundle.AddNewMessage("/calibration/delays", compensation);
    if (object->msp.handOff != nullptr)
        object->msp.handOff->Dump(bundle);
}
