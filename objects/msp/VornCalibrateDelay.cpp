#include "VornCalibrateDelay.h"

#include "CalibrationListener.h"
#include "MaxClassSetup.h"
#include "MaxConsole.h"
#include "MaxExceptions.h"
#include "MaxStartup.h"
#include "MspGenericMethods.h"
#include "MspObjectCreation.h"
#include "measurements/VornApiInfos.h"
#include "text/KelStringArray.h"

#include <cstddef>
#include <cstdio>

namespace
{
using Processor = Vorn::SpeakersDelayCalibration;

t_class* vorn_calibrate_delay_class = nullptr;

/** For the stand-in host's wait for work: non-zero while the measurement's worker handles what
    the audio handed over (a finished recording's deconvolution, the completion handler, files;
    a changed sweep made while the audio runs). */
long measurementWorks(void* context)
{
    const auto* x = static_cast<const vorn_calibrate_delay_t*>(context);
    const Vorn::SweepMeasurement& measurement = x->msp.processor->GetMeasurement();
    return measurement.GetDeconvolver().IsWorking() || measurement.IsPreparingSweep() ? 1 : 0;
}

const char* yesNo(bool value)
{
    return value ? "yes" : "no";
}

/** For the stand-in host's reports (a run that a limit ends): how far the run has got, the
    measurement's state and its worker's, and the audio it follows. On the host's main thread. */
void describeRun(void* context, char* text, long size)
{
    const auto* x = static_cast<const vorn_calibrate_delay_t*>(context);
    const Processor& processor = *x->msp.processor;
    const Vorn::SweepMeasurement& measurement = processor.GetMeasurement();
    const int speaker = processor.GetCurrentSpeaker();
    const unsigned int speakers = processor.GetNumSpeakers();
    char run[96];
    if (speaker < 0)
        std::snprintf(run, sizeof(run), "no run started");
    else if (static_cast<unsigned int>(speaker) >= speakers)
        std::snprintf(run, sizeof(run), "run past its last loudspeaker (%u)", speakers);
    else
        std::snprintf(run, sizeof(run), "run at loudspeaker %d of %u", speaker + 1, speakers);
    std::snprintf(text, static_cast<size_t>(size),
                  "%s (start pending %s, stopped %s); measurement measuring %s, deconvolving %s, saving %s, "
                  "start pending %s, interrupt pending %s, making a sweep %s, busy %s; worker working %s; "
                  "audio %g Hz, vectors of %u, running %s",
                  run, yesNo(processor.IsStartPending()), yesNo(processor.IsStopped()), yesNo(measurement.IsMeasuring()),
                  yesNo(measurement.IsDeconvolving()), yesNo(measurement.IsSaving()),
                  yesNo(measurement.IsStartPending()), yesNo(measurement.IsInterruptPending()),
                  yesNo(measurement.IsPreparingSweep()), yesNo(measurement.IsBusy()),
                  yesNo(measurement.GetDeconvolver().IsWorking()), processor.GetSamplerate(),
                  processor.GetMaxBlockSize(), yesNo(processor.IsHostAudioRunning()));
}
} // namespace

void* vorn_calibrate_delay_new(t_symbol* name, long argc, t_atom* argv)
{
    (void)name;
    // "mc" (Max 8 or later) is read before the processor too: a value without a number fails the creation.
    const char* const early = maxmsp::IsRunningInMax8OrHigher() ? "speakers mc" : "speakers";
    return maxmsp::NewSignalObject<vorn_calibrate_delay_t>(
        vorn_calibrate_delay_class, argc, argv, kel::StringArray::SplitString(early, ' ', false),
        [](vorn_calibrate_delay_t& x) { return new Processor(static_cast<unsigned int>(x.speakers)); },
        [](vorn_calibrate_delay_t& x) {
            x.listener = new CalibrationListener(&x);
            x.msp.processor->AddListener(x.listener);
            maxsim_audio_addwork(&measurementWorks, &x);
            maxsim_run_adddescription(&describeRun, &x);
        },
        [](vorn_calibrate_delay_t* x) { vorn_calibrate_delay_free(x); });
}

void vorn_calibrate_delay_free(vorn_calibrate_delay_t* x)
{
    // The host asks no more whether the measurement works nor how far the run has got, and no
    // perform routine runs after this; then the listeners leave the processor under the locks its
    // threads send under, so nothing reaches them once they are deleted; deleting the processor
    // stops its deconvolution thread and waits for it.
    maxsim_audio_removework(&measurementWorks, x);
    maxsim_run_removedescription(&describeRun, x);
    x->msp.LeaveSignalChain();
    delete x->listener;
    x->listener = nullptr;
    x->msp.Free();
}

void vorn_calibrate_delay_stop(vorn_calibrate_delay_t* x)
{
    if (!maxmsp::IsRunningInAbletonLive() && sys_getdspstate() == 0)
    {
        maxmsp::Console::postError(x->msp.GetObject(), "Cannot stop a measurement now: DSP is off");
        return;
    }
    try
    {
        if (x->msp.processor != nullptr)
            x->msp.processor->InterruptMeasurement();
    }
    catch (...)
    {
        maxmsp::PostThrownException(x);
    }
}

MAXMSP_EXPORT int main()
{
    maxmsp::InitializeEverything<Vorn::ApiInfos>();
    t_class* c = class_new("vorn5.vavozuzov.ovize~", maxmsp::AsMethod(&vorn_calibrate_delay_new),
                           maxmsp::AsMethod(&vorn_calibrate_delay_free),
                           static_cast<long>(sizeof(vorn_calibrate_delay_t)), nullptr, A_GIMME, 0);
    maxmsp::AddClassFlagNewDictionary(c);
    maxmsp::msp_add_all_generic_methods<Processor>(c, true, true);
    maxmsp::AddMethodNoArgument(c, maxmsp::AsMethod(&vorn_calibrate_delay_stop), "/stop");

    maxmsp::ClassAttrLongOffset(c, "speakers", static_cast<long>(offsetof(vorn_calibrate_delay_t, speakers)), false);
    maxmsp::ClassAttrAccessors(c, "speakers", nullptr,
                               maxmsp::AsMethod(&maxmsp::generic_speakers_setter<vorn_calibrate_delay_t>));
    maxmsp::ClassAttrFilterClip(c, "speakers", 1.0, 250.0);
    maxmsp::ClassAttrDefault(c, "speakers", "1");

    maxmsp::ClassAttrSymOffset(c, "initwith", static_cast<long>(offsetof(vorn_calibrate_delay_t, msp.initwith)), true);
    maxmsp::ClassAttrAccessors(c, "initwith", nullptr, nullptr);
    maxmsp::ClassAttrDefault(c, "initwith", "");

    if (maxmsp::IsRunningInMax8OrHigher())
    {
        maxmsp::ClassAttrLongOffset(c, "mc", static_cast<long>(offsetof(vorn_calibrate_delay_t, msp.mc)), true);
        maxmsp::ClassAttrAccessors(c, "mc", nullptr,
                                   maxmsp::AsMethod(&maxmsp::generic_mc_setter<vorn_calibrate_delay_t>));
        maxmsp::ClassAttrFilterClip(c, "mc", 0.0, 1.0);
        maxmsp::ClassAttrStyleOnOff(c, "mc");
        maxmsp::ClassAttrDefault(c, "mc", "0");
    }

    maxmsp::ClassRegister(c);
    vorn_calibrate_delay_class = c;
    return 0;
}
