// maxmsp.test~: a signal object made of the binding's generic parts and the test processor,
// built only for the tests (never shipped). Its own parts mirror what every object of the
// family has: the struct beginning with the generic part, a listener on its processor that
// sends the results out of the dump outlet, the creation and free routines and main.
//
// Attributes: "speakers" (1-250, the outputs; fixed at creation), "extra" (outputs added to
// the speakers, unclipped: for the channel limits), "refuse" (1: the processor's constructor
// raises), "initwith", "mc" (Max 8).

#include "MaxClassSetup.h"
#include "MaxStartup.h"
#include "MspGenericMethods.h"
#include "MspObject.h"
#include "MspObjectCreation.h"
#include "TestProcessor.h"
#include "utils/KelApiInfos.h"

#include <cstddef>

namespace
{
using Processor = maxmsp_test::TestProcessor;

/** The library start-up of the test object: the foundation's. */
struct TestLibrary
{
    static bool InitializeLibrary() { return kel::ApiInfos::InitializeLibrary(); }
    static void InitializeSymbolsForAbletonLive() {}
    static void ShutdownLibrary() { kel::ApiInfos::ShutdownLibrary(); }
};

struct TestObject;

/** Results as "/measured/delays" (arrival samples) and "/calibration/delays" (the latest
    arrival minus each), one packet, sent from the main thread. */
class ResultsListener : public Processor::Listener
{
public:
    explicit ResultsListener(TestObject* object) : object(object) {}
    ~ResultsListener() override;
    void ResultsReady(const kel::Vector<double>& arrivals) override;

private:
    TestObject* object;
};

struct TestObject
{
    maxmsp::MspObject<Processor> msp;
    ResultsListener* listener;
    t_atom_long speakers;
    t_atom_long extra;
    t_atom_long refuse;
};

t_class* testClass = nullptr;

ResultsListener::~ResultsListener()
{
    if (object->msp.processor != nullptr)
        object->msp.processor->RemoveListener(this);
}

void ResultsListener::ResultsReady(const kel::Vector<double>& arrivals)
{
    double latest = 0.0;
    for (double arrival : arrivals)
        latest = arrival > latest ? arrival : latest;
    kel::Vector<double> compensation;
    for (double arrival : arrivals)
        compensation.PushBack(latest - arrival);
    kel::OscBundle bundle;
    bundle.AddNewMessage("/measured/delays", arrivals);
    bundle.AddNewMessage("/calibration/delays", compensation);
    object->msp.handOff->Dump(bundle);
}

void testFree(TestObject* x)
{
    x->msp.LeaveSignalChain();
    if (x->msp.processor != nullptr)
        x->msp.processor->StopWorker();
    delete x->listener;
    x->listener = nullptr;
    x->msp.Free();
}

void* testNew(t_symbol* name, long argc, t_atom* argv)
{
    (void)name;
    const char* const early = maxmsp::IsRunningInMax8OrHigher() ? "speakers extra refuse mc" : "speakers extra refuse";
    return maxmsp::NewSignalObject<TestObject>(
        testClass, argc, argv, kel::StringArray::SplitString(early, ' ', false),
        [](TestObject& x) {
            return new Processor(static_cast<unsigned int>(x.speakers + x.extra), x.refuse != 0);
        },
        [](TestObject& x) {
            x.listener = new ResultsListener(&x);
            x.msp.processor->AddListener(x.listener);
        },
        [](TestObject* x) { testFree(x); });
}
} // namespace

MAXMSP_EXPORT int main()
{
    maxmsp::InitializeEverything<TestLibrary>();
    testClass = class_new("maxmsp.test~", maxmsp::AsMethod(&testNew), maxmsp::AsMethod(&testFree),
                          static_cast<long>(sizeof(TestObject)), nullptr, A_GIMME, 0);
    maxmsp::AddClassFlagNewDictionary(testClass);
    maxmsp::msp_add_all_generic_methods<Processor>(testClass, true, true);

    maxmsp::ClassAttrLongOffset(testClass, "speakers", static_cast<long>(offsetof(TestObject, speakers)), false);
    maxmsp::ClassAttrAccessors(testClass, "speakers", nullptr,
                               maxmsp::AsMethod(&maxmsp::generic_speakers_setter<TestObject>));
    maxmsp::ClassAttrFilterClip(testClass, "speakers", 1.0, 250.0);
    maxmsp::ClassAttrDefault(testClass, "speakers", "1");
    maxmsp::ClassAttrLongOffset(testClass, "extra", static_cast<long>(offsetof(TestObject, extra)), true);
    maxmsp::ClassAttrDefault(testClass, "extra", "0");
    maxmsp::ClassAttrLongOffset(testClass, "refuse", static_cast<long>(offsetof(TestObject, refuse)), true);
    maxmsp::ClassAttrDefault(testClass, "refuse", "0");
    maxmsp::ClassAttrSymOffset(testClass, "initwith", static_cast<long>(offsetof(TestObject, msp.initwith)), true);
    maxmsp::ClassAttrAccessors(testClass, "initwith", nullptr, nullptr);
    maxmsp::ClassAttrDefault(testClass, "initwith", "");
    if (maxmsp::IsRunningInMax8OrHigher())
    {
        maxmsp::ClassAttrLongOffset(testClass, "mc", static_cast<long>(offsetof(TestObject, msp.mc)), true);
        maxmsp::ClassAttrAccessors(testClass, "mc", nullptr, maxmsp::AsMethod(&maxmsp::generic_mc_setter<TestObject>));
        maxmsp::ClassAttrFilterClip(testClass, "mc", 0.0, 1.0);
        maxmsp::ClassAttrStyleOnOff(testClass, "mc");
        maxmsp::ClassAttrDefault(testClass, "mc", "0");
    }
    maxmsp::ClassRegister(testClass);
    return 0;
}
