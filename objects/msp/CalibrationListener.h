#pragma once

#include "measurements/VornSpeakersDelayCalibration.h"

struct vorn_calibrate_delay_t;

/**
    The object's listener on its calibration processor: the results of a run leave the dump
    outlet as one packet, "/measured/delays" then "/calibration/delays" (one float per
    loudspeaker, in milliseconds). Called on the processor's deconvolution thread, it hands a
    copy to the host's main thread (at once when called there, as for "/dump/results" with
    DSP off). Owned by the object; it removes itself from the processor when destroyed (under
    the processor's lock, so no call is running once it is gone).
*/
class CalibrationListener : public Vorn::SpeakersDelayCalibration::Listener
{
public:
    explicit CalibrationListener(vorn_calibrate_delay_t* object) noexcept : object(object) {}
    ~CalibrationListener() override;
    CalibrationListener(const CalibrationListener&) = delete;
    CalibrationListener& operator=(const CalibrationListener&) = delete;

    void CalibrationDone(const kel::Vector<double>& compensation, const kel::Vector<double>& measured) override;

private:
    vorn_calibrate_delay_t* object;
};
