#pragma once

// The Max object "vorn5.vavozuzov.ovize~": its struct and its own routines (the generic ones
// come from the binding, libmaxmsp).

#include "MaxSdk.h"
#include "MspObject.h"
#include "measurements/VornSpeakersDelayCalibration.h"

class CalibrationListener;

/** The object's struct: the generic signal object first, so that it is also a Max signal
    object. */
struct vorn_calibrate_delay_t
{
    maxmsp::MspObject<Vorn::SpeakersDelayCalibration> msp;
    /** Owned; sends the results out of the dump outlet. */
    CalibrationListener* listener;
    /** The "speakers" attribute (1 to 250), fixed once the processor is built. */
    t_atom_long speakers;
};

/** Creation from the patcher dictionary among the atoms; null (with the reason on the console)
    when it fails. */
void* vorn_calibrate_delay_new(t_symbol* name, long argc, t_atom* argv);
/** Free: out of the stand-in host's wait for work and its reports and the signal chain, then
    the calibration listener, the latency and console listeners, the processor (its deconvolution
    thread stopped and waited for) and what waits for the main thread. Accepts a half-built
    object. */
void vorn_calibrate_delay_free(vorn_calibrate_delay_t* x);
/** "/stop": interrupts the measurement on the calling thread (the main thread); outside Live
    with DSP off it posts "Cannot stop a measurement now: DSP is off". */
void vorn_calibrate_delay_stop(vorn_calibrate_delay_t* x);
