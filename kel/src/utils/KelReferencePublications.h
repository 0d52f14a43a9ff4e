#pragma once

#include "text/KelString.h"

namespace kel
{
/**
    The library's built-in bibliography: formatted citations of the publications its processing
    rests on (ambisonics, binaural and transaural rendering, amplitude panning, artificial
    reverberation, room acoustics and auralization, impulse-response measurement).

    Objects cite an entry by its value in their documentation texts. The texts are UTF-8 and
    ordered by first author.
*/
class ReferencePublications
{
public:
    /** One value per citation, 0 to 69; each named after its first author, year and subject. */
    enum class Type : int
    {
        Abel2006SpringReverb = 0,
        Abel2006EchoDensity,
        Abhayapala2002SphericalArray,
        Ahrens2008AnalyticalApproach,
        Ahrens2008Focusing,
        Ahrens2008MovingSources,
        Algazi2001Cipic,
        Allen1979ImageMethod,
        Andreopoulou2014HrtfSimilarity,
        Batke2010VbapDecoding,
        Bauck1996Transaural,
        Benjamin2006Localization,
        Benjamin2010WhyAmbisonics,
        Berkhout1993WaveFieldSynthesis,
        Bharitkar2001RoomEqualization,
        Blauert1997SpatialHearing,
        Bryan2010ExtendingImpulseResponses,
        Christensen2013Iso3382,
        Cooper1989Transaural,
        Daniel2001Thesis,
        Daniel2004SoundFieldCoding,
        Daniel2003HolophonicImaging,
        Dattorro1997EffectDesign,
        DeSena2015ScatteringDelayNetworks,
        Farina2000SweptSine,
        Farina2007SineSweeps,
        Frank2014AmplitudePanning,
        Funkhouser1998BeamTracing,
        Gardner1994Kemar,
        Gerzon1973Periphony,
        Gerzon1980PracticalPeriphony,
        Gerzon1985Broadcasting,
        Gorzel2010VirtualRecording,
        Heller2012DecoderToolkit,
        Heller2008DecoderAmbisonic,
        Holters2009ImpulseResponseMeasurement,
        Huang2007EchoDensity,
        Jost2000Transaural,
        Jot1992AnalysisSynthesis,
        Jot1991DelayNetworks,
        Kronlachner2014SpatialTransformations,
        Lokki2002Thesis,
        Lossius2009Dbap,
        McCormack2019ParametricDecoding,
        Meacham2019DiffuseFieldModel,
        Merimaa2007AmbienceExtraction,
        Merimaa2005Sirr,
        Meyer2002SphericalArray,
        Moreau2006HoaRecording,
        Morrell2012VariablePolarPattern,
        Muller2001Sweeps,
        Nachbar2011AmbiX,
        Novak2010NonlinearIdentification,
        Parker2009SpringReverberation,
        Pereira2018AdaptiveReverberation,
        Politis2017EncodingFilters,
        Politis2017BinauralEnhancement,
        Pulkki1997Vbap,
        Pulkki1999UniformSpreading,
        Pulkki2002CompensatingDisplacement,
        Schlecht2020FdnToolbox,
        Schlecht2019DelayFeedbackMatrices,
        Smith1985WaveguideReverberation,
        Spors2008WaveFieldSynthesis,
        Torger2001PartitionedConvolution,
        Travis2009MixedOrder,
        Tsingos2001Diffraction,
        Valimaki2012FiftyYears,
        Zotter2012AllRound,
        Zotter2010ModeMatching,
    };

    static constexpr int numPublications = 70;

    /** The citation of the value; a value outside 0 to 69 gives the empty text. */
    static String Get(const Type& type);
};
} // namespace kel
