/*
 * Holds the citation texts as constant data and hands one out by its position. A caller passes the
 * number of a publication value, the range is tested, and the matching literal comes back without
 * a search or a copy. Position is the only link between a value and its text, so the enumeration
 * and the array have to be edited together and in the same order. The compile-time checks here and
 * beside the enumeration compare lengths only. Some texts hold characters outside ASCII, so a
 * text's byte count can exceed its number of characters.
 */
#include "utils/KelReferencePublicationsTable.h"

namespace kel
{
namespace ReferencePublicationsTable
{
namespace
{
// One formatted citation per ReferencePublications::Type value, in the order of the values.
const char* const citations[] = {
    // 0: Abel2006SpringReverb
    "J. S. Abel, D. P. Berners, S. Costello, and J. O. Smith. Spring reverb emulation using "
    "dispersive allpass filters in a waveguide structure. In Proc. of the 121st Convention of the "
    "Audio Engineering Society (AES), San Francisco, CA, USA, October 2006.",
    // 1: Abel2006EchoDensity
    "J. S. Abel and P. Huang. A simple, robust measure of reverberation echo density. In Proc. of "
    "the 121st Convention of the Audio Engineering Society (AES), San Francisco, CA, USA, October "
    "2006.",
    // 2: Abhayapala2002SphericalArray
    "T. D. Abhayapala and D. B. Ward. Theory and design of high order sound field microphones "
    "using spherical microphone array. In Proc. of the IEEE International Conference on Acoustics, "
    "Speech, and Signal Processing (ICASSP), volume 2, pages 1949 -- 1952, Orlando, FL, USA, May "
    "2002.",
    // 3: Ahrens2008AnalyticalApproach
    "J. Ahrens and S. Spors. An analytical approach to sound field reproduction using circular and "
    "spherical loudspeaker distributions. Acta Acustica united with Acustica, 94(6):988 -- 999, "
    "2008.",
    // 4: Ahrens2008Focusing
    "J. Ahrens and S. Spors. Focusing of virtual sound sources in higher order ambisonics. In "
    "Proc. of the 124th Convention of the Audio Engineering Society (AES), Amsterdam, The "
    "Netherlands, May 2008.",
    // 5: Ahrens2008MovingSources
    "J. Ahrens and S. Spors. Reproduction of moving virtual sound sources with special attention "
    "to the Doppler effect. In Proc. of the 124th Convention of the Audio Engineering Society "
    "(AES), Amsterdam, The Netherlands, May 2008.",
    // 6: Algazi2001Cipic
    "V. R. Algazi, R. O. Duda, D. M. Thompson, and C. Avendano. The CIPIC HRTF database. Proc. "
    "2001 IEEE Workshop on Applications of Signal Processing to Audio and Acoustics (WASPAA), "
    "pages 99 -- 102, New Paltz, NY, USA, October 2001.",
    // 7: Allen1979ImageMethod
    "J. B. Allen and D. A. Berkley. Image method for efficiently simulating small-room acoustics. "
    "Journal of the Acoustical Society of America, 65(4):943 -- 950, April 1979.",
    // 8: Andreopoulou2014HrtfSimilarity
    "A. Andreopoulou and A. Roginska. Evaluating HRTF similarity through subjective assessments: "
    "factors that can affect judgment. In Proc. of the joint 40th International Computer Music "
    "Conference and 11th Sound and Music Computing Conference (ICMC|SMC), Athens, Greece, "
    "September 2014.",
    // 9: Batke2010VbapDecoding
    "J.-M. Batke and F. Keiler. Using VBAP-derived panning functions for 3D ambisonics decoding. "
    "In Proc. of the 2nd International Symposium on Ambisonics and Spherical Acoustics, Paris, "
    "France, May 2010.",
    // 10: Bauck1996Transaural
    "J. Bauck and D. H. Cooper. Generalized transaural stereo and applications. Journal of the "
    "Audio Engineering Society, 44(9):683 -- 705, 1996.",
    // 11: Benjamin2006Localization
    "E. Benjamin, R. Lee, and A. Heller. Localization in horizontal-only ambisonic systems. In "
    "Proc. of the 121st Convention of the Audio Engineering Society (AES), San Francisco, CA, USA, "
    "October 2006.",
    // 12: Benjamin2010WhyAmbisonics
    "E. Benjamin, R. Lee, and A. Heller. Why ambisonics does work. In Proc. of the 129th "
    "Convention of the Audio Engineering Society (AES), San Francisco, CA, USA, November 2010.",
    // 13: Berkhout1993WaveFieldSynthesis
    "A. J. Berkhout, D. de Vries, and P. Vogel. Acoustic control by wave field synthesis. Journal "
    "of the Acoustical Society of America, 93(5):2764 -- 2778, 1993.",
    // 14: Bharitkar2001RoomEqualization
    "S. Bharitkar and C. Kyriakakis. A cluster centroid method for room response equalization at "
    "multiple locations. In Proc. of the IEEE Workshop on Applications of Signal Processing to "
    "Audio and Acoustics (WASPAA), pages 55 -- 58, New Paltz, NY, USA, October 2001.",
    // 15: Blauert1997SpatialHearing
    "J. Blauert. Spatial hearing: the psychophysics of human sound localization. MIT Press, 1997.",
    // 16: Bryan2010ExtendingImpulseResponses
    "N. J. Bryan and J. S. Abel. Methods for extending room impulse responses beyond their noise "
    "floor. In Proc. of the 129th Convention of the Audio Engineering Society (AES), San "
    "Francisco, CA, USA, November 2010.",
    // 17: Christensen2013Iso3382
    "C. L. Christensen, G. Koutsouris, and J. H. Rindel. The ISO 3382 parameters: can we simulate "
    "them? Can we measure them? In Proc. of the International Symposium on Room Acoustics (ISRA "
    "2013), Toronto, Canada, June 2013.",
    // 18: Cooper1989Transaural
    "D. H. Cooper and J. L. Bauck. Prospects for transaural recording. Journal of the Audio "
    "Engineering Society, 37(1/2):3 -- 19, 1989.",
    // 19: Daniel2001Thesis
    "J. Daniel. Représentation de champs acoustiques, application à la transmission et à la "
    "reproduction de scènes sonores complexes dans un contexte multimédia. PhD thesis, "
    "Université Paris 6, 2001.",
    // 20: Daniel2004SoundFieldCoding
    "J. Daniel and S. Moreau. Further study of sound field coding with higher order ambisonics. In "
    "Proc. of the 116th Convention of the Audio Engineering Society (AES), Berlin, Germany, May "
    "2004.",
    // 21: Daniel2003HolophonicImaging
    "J. Daniel, R. Nicol, and S. Moreau. Further investigations of high order ambisonics and "
    "wavefield synthesis for holophonic sound imaging. In Proc. of the 114th Convention of the "
    "Audio Engineering Society (AES), Amsterdam, The Netherlands, March 2003.",
    // 22: Dattorro1997EffectDesign
    "J. Dattorro. Effect design, part 1: reverberator and other filters. Journal of the Audio "
    "Engineering Society, 45(9):660 -- 684, 1997.",
    // 23: DeSena2015ScatteringDelayNetworks
    "E. De Sena, H. Hacıhabiboğlu, Z. Cvetković, and J. O. Smith. Efficient synthesis of room "
    "acoustics via scattering delay networks. IEEE/ACM Transactions on Audio, Speech, and Language "
    "Processing, 23(9):1478 – 1492, 2015.",
    // 24: Farina2000SweptSine
    "A. Farina. Simultaneous measurement of impulse response and distortion with a swept-sine "
    "technique. In Proc. of the 108th Convention of the Audio Engineering Society (AES), Paris, "
    "France, February 2000.",
    // 25: Farina2007SineSweeps
    "A. Farina. Advancements in impulse response measurements by sine sweeps. In Proc. of the "
    "122nd Convention of the Audio Engineering Society (AES), Vienna, Austria, May 2007.",
    // 26: Frank2014AmplitudePanning
    "M. Frank. Localization using different amplitude-panning methods in the frontal horizontal "
    "plane. In Proc. of the EAA Joint Symposium on Auralization and Ambisonics, Berlin, Germany, "
    "April 2014.",
    // 27: Funkhouser1998BeamTracing
    "T. Funkhouser, I. Carlbom, G. Elko, G. Pingali, M. Sondhi, and J. West. A beam tracing "
    "approach to acoustic modeling for interactive virtual environments. In Proc. of the 25th "
    "Annual Conference on Computer Graphics and Interactive Techniques (SIGGRAPH 98), pages 21 -- "
    "32, Orlando, FL, USA, July 1998.",
    // 28: Gardner1994Kemar
    "B. Gardner and K. Martin. HRTF measurements of a KEMAR dummy-head microphone. Technical "
    "report, 1994.",
    // 29: Gerzon1973Periphony
    "M. A. Gerzon. Periphony: with-height sound reproduction. Journal of the Audio Engineering "
    "Society, 21(1):2 -- 10, 1973.",
    // 30: Gerzon1980PracticalPeriphony
    "M. A. Gerzon. Practical periphony: the reproduction of full-sphere sound. In Proc of the 65th "
    "Convention of the Audio Engineering Society (AES), London, UK, February 1980.",
    // 31: Gerzon1985Broadcasting
    "M. A. Gerzon. Ambisonics in multichannel broadcasting and video. Journal of the Audio "
    "Engineering Society, 33(11):859 -- 871, 1985.",
    // 32: Gorzel2010VirtualRecording
    "M. Gorzel, G. Kearney, F. Boland, and H. Rice. Virtual acoustic recording: an interactive "
    "approach. In Proc. of the 13th International Conference on Digital Audio Effects (DAFx-10), "
    "Graz, Austria, September 2010.",
    // 33: Heller2012DecoderToolkit
    "A. J. Heller, E. M. Benjamin, and R. Lee. A toolkit for the design of ambisonic decoders. In "
    "Proc. of the Linux Audio Conference (LAC 2012), Stanford, CA, USA, April 2012.",
    // 34: Heller2008DecoderAmbisonic
    "A. J. Heller, R. Lee, and E. M. Benjamin. Is my decoder ambisonic? In Proc. of the 125th "
    "Convention of the Audio Engineering Society (AES), San Francisco, CA, USA, October 2008.",
    // 35: Holters2009ImpulseResponseMeasurement
    "M. Holters, T. Corbach, and U. Zölzer. Impulse response measurement techniques and their "
    "applicability in the real world. In Proc. of the 12th International Conference on Digital "
    "Audio Effects (DAFx-09), Como, Italy, September 2009.",
    // 36: Huang2007EchoDensity
    "P. Huang and J. S. Abel. Aspects of reverberation echo density. In Proc. of the 123rd "
    "Convention of the Audio Engineering Society (AES), New York, NY, USA, October 2007.",
    // 37: Jost2000Transaural
    "A. Jost and J.-M. Jot. Transaural 3-D audio with user-controlled calibration. In Proc. of the "
    "COST G-6 Conference on Digital Audio Effects (DAFX-00), Verona, Italy, December 2000.",
    // 38: Jot1992AnalysisSynthesis
    "J.-M. Jot. An analysis/synthesis approach to real-time artificial reverberation. In Proc. of "
    "the IEEE International Conference on Acoustics, Speech, and Signal Processing (ICASSP-92), "
    "volume 2, pages 221 -- 224, San Francisco, CA, USA, March 1992.",
    // 39: Jot1991DelayNetworks
    "J.-M. Jot and A. Chaigne. Digital delay networks for designing artificial reverberators. In "
    "Proc. of the 90th Convention of the Audio Engineering Society (AES), Paris, France, February "
    "1991.",
    // 40: Kronlachner2014SpatialTransformations
    "M. Kronlachner and F. Zotter. Spatial transformations for the enhancement of ambisonic "
    "recordings. In Proc. of the 2nd International Conference on Spatial Audio (ICSA), Erlangen, "
    "Germany, February 2014.",
    // 41: Lokki2002Thesis
    "T. Lokki. Physically-based auralization - design, implementation, and evaluation. PhD thesis, "
    "Helsinki University of Technology, 2002.",
    // 42: Lossius2009Dbap
    "T. Lossius, P. Baltazar, and T. de la Hogue. DBAP - distance-based amplitude panning. In "
    "Proc. of the International Computer Music Conference (ICMC), Montreal, Canada, August 2009.",
    // 43: McCormack2019ParametricDecoding
    "L. McCormack and S. Delikaris-Manias. Parametric first-order ambisonic decoding for "
    "headphones utilising the cross-pattern coherence algorithm. In Proc. of the EAA Spatial Audio "
    "Signal Processing Symposium (SASP), pages 173 -- 178, Paris, France, September 2019.",
    // 44: Meacham2019DiffuseFieldModel
    "A. Meacham, R. Badeau, and J.-D. Polack. Implementation of sources in an energy-stress tensor "
    "based diffuse sound field model. In Proc. of the International Symposium on Room Acoustics "
    "(ISRA 2019), Amsterdam, The Netherlands, September 2019.",
    // 45: Merimaa2007AmbienceExtraction
    "J. Merimaa, M. M. Goodwin, and J.-M. Jot. Correlation-based ambience extraction from stereo "
    "recordings. In Proc. of the 123rd Convention of the Audio Engineering Society (AES), New "
    "York, NY, USA, October 2007.",
    // 46: Merimaa2005Sirr
    "J. Merimaa and V. Pulkki. Spatial impulse response rendering I: analysis and synthesis. "
    "Journal of the Audio Engineering Society, 53(12):1115 -- 1127, 2005.",
    // 47: Meyer2002SphericalArray
    "J. Meyer and G. Elko. A highly scalable spherical microphone array based on an orthonormal "
    "decomposition of the soundfield. In Proc. of the IEEE International Conference on Acoustics, "
    "Speech, and Signal Processing (ICASSP), volume 2, pages 1781 -- 1784, Orlando, FL, USA, May "
    "2002.",
    // 48: Moreau2006HoaRecording
    "S. Moreau, J. Daniel, and S. Bertet. 3D sound field recording with higher order ambisonics - "
    "objective measurements and validation of a 4th order spherical microphone. In Proc. of the "
    "120th Convention of the Audio Engineering Society (AES), Paris, France, May 2006.",
    // 49: Morrell2012VariablePolarPattern
    "M. J. Morrell and J. D. Reiss. Variable-polar pattern synthesis for use in two dimensional "
    "sound reproduction. In Proc. of the 15th International Conference on Digital Audio Effects "
    "(DAFx-12), York, UK, September 2012.",
    // 50: Muller2001Sweeps
    "S. Müller and P. Massarani. Transfer-function measurement with sweeps. Journal of the Audio "
    "Engineering Society, 49(6):443 – 471, June 2001.",
    // 51: Nachbar2011AmbiX
    "C. Nachbar, F. Zotter, E. Deleflie, and A. Sontacchi. AmbiX - a suggested ambisonics format. "
    "In Proc. of the 3rd International Symposium on Ambisonics and Spherical Acoustics, Lexington, "
    "KY, USA, June 2011.",
    // 52: Novak2010NonlinearIdentification
    "A. Novák, L. Simon, F. Kadlec, and P. Lotton. Nonlinear system identification using "
    "exponential swept-sine signal. IEEE Transactions on Instrumentation and Measurement, "
    "59(8):2220 – 2229, 2010.",
    // 53: Parker2009SpringReverberation
    "J. Parker and S. Bilbao. Spring reverberation: a physical perspective. In Proc. of the 12th "
    "International Conference on Digital Audio Effects (DAFx-09), Como, Italy, September 2009.",
    // 54: Pereira2018AdaptiveReverberation
    "J. P. C. Pereira, G. Bernardes, and R. Penha. MusikVerb: a harmonically adaptive audio "
    "reverberation. In Proc. of the 21st International Conference on Digital Audio Effects "
    "(DAFx-18), Aveiro, Portugal, September 2018.",
    // 55: Politis2017EncodingFilters
    "A. Politis and H. Gamper. Comparing modelled and measurement-based spherical harmonic "
    "encoding filters for spherical microphone arrays. In Proc. of the IEEE Workshop on "
    "Applications of Signal Processing to Audio and Acoustics (WASPAA), New Paltz, NY, USA, "
    "October 2017.",
    // 56: Politis2017BinauralEnhancement
    "A. Politis, L. McCormack, and V. Pulkki. Enhancement of ambisonic binaural reproduction using "
    "directional audio coding with optimal adaptive mixing. In Proc. of the IEEE Workshop on "
    "Applications of Signal Processing to Audio and Acoustics (WASPAA), pages 379 -- 383, New "
    "Paltz, NY, USA, October 2017.",
    // 57: Pulkki1997Vbap
    "V. Pulkki. Virtual sound source positioning using vector base amplitude panning. Journal of "
    "the Audio Engineering Society, 45(6):456 -- 466, June 1997.",
    // 58: Pulkki1999UniformSpreading
    "Ville Pulkki. Uniform spreading of amplitude panned virtual sources. In Proc. of the IEEE "
    "Workshop on Applications of Signal Processing to Audio and Acoustics (WASPAA), New Paltz, NY, "
    "USA, October 1999.",
    // 59: Pulkki2002CompensatingDisplacement
    "V. Pulkki. Compensating displacement of amplitude-panned virtual sources. In Proc. of the AES "
    "22nd International Conference on Virtual, Synthetic and Entertainment Audio, Espoo, Finland, "
    "June 2002.",
    // 60: Schlecht2020FdnToolbox
    "S. J. Schlecht. FDNTB: the feedback delay network toolbox. In Proc. of the 23rd International "
    "Conference on Digital Audio Effects (DAFx-20), Vienna, Austria, September 2020.",
    // 61: Schlecht2019DelayFeedbackMatrices
    "S. J. Schlecht and E. A. P. Habets. Dense reverberation with delay feedback matrices. In "
    "Proc. of the IEEE Workshop on Applications of Signal Processing to Audio and Acoustics "
    "(WASPAA), pages 150 -- 154, New Paltz, NY, USA, October 2019.",
    // 62: Smith1985WaveguideReverberation
    "J. O. Smith. A new approach to digital reverberation using closed waveguide networks. In "
    "Proc. of the International Computer Music Conference (ICMC), pages 47 -- 53, Vancouver, "
    "Canada, August 1985.",
    // 63: Spors2008WaveFieldSynthesis
    "S. Spors, R. Rabenstein, and J. Ahrens. The theory of wave field synthesis revisited. In "
    "Proc. of the 124th Convention of the Audio Engineering Society (AES), Amsterdam, The "
    "Netherlands, May 2008.",
    // 64: Torger2001PartitionedConvolution
    "A. Torger and A. Farina. Real-time partitioned convolution for Ambiophonics surround sound. "
    "In Proc. of the IEEE Workshop on Applications of Signal Processing to Audio and Acoustics "
    "(WASPAA), New Paltz, NY, USA, October 2001.",
    // 65: Travis2009MixedOrder
    "C. Travis. A new mixed-order scheme for ambisonic signals. In Proc. of the 1st Ambisonics "
    "Symposium, Graz, Austria, June 2009.",
    // 66: Tsingos2001Diffraction
    "N. Tsingos, T. Funkhouser, A. Ngan, and I. Carlbom. Modeling acoustics in virtual "
    "environments using the uniform theory of diffraction. In Proc. of SIGGRAPH 2001, the 28th "
    "Annual Conference on Computer Graphics and Interactive Techniques, Los Angeles, CA, USA, "
    "August 2001.",
    // 67: Valimaki2012FiftyYears
    "V. Välimäki, J. D. Parker, L. Savioja, J. O. Smith, and J. S. Abel. Fifty years of "
    "artificial reverberation. IEEE Transactions on Audio, Speech, and Language Processing, "
    "20(5):1421 – 1448, 2012.",
    // 68: Zotter2012AllRound
    "F. Zotter and M. Frank. All-round ambisonic panning and decoding. Journal of the Audio "
    "Engineering Society, 60(10):807 -- 820, 2012.",
    // 69: Zotter2010ModeMatching
    "F. Zotter, H. Pomberger, and M. Noisternig. Ambisonic decoding with and without "
    "mode-matching: a case study using the hemisphere. In Proc. of the 2nd International Symposium "
    "on Ambisonics and Spherical Acoustics, Paris, France, May 2010.",

};

// The array is declared without a size, so this division yields the number of entries really
// written, to be compared with the declared count of 70. It catches a forgotten comma between two
// citations: the adjacent literals would join into one long text, leaving 69 entries and moving
// every later citation down by one. The comma after the last entry adds no element. Two entries
// that have changed places pass this check, because the length stays the same; the numbered
// comments above the entries are the aid for keeping the order, and the compiler ignores them.
static_assert(sizeof(citations) / sizeof(citations[0]) == numCitations,
              "one citation per publication");
} // namespace

// Returns a pointer to a string literal, which lives as long as the program: the caller may keep
// it but must neither free it nor write through it. Nothing is allocated and nothing is modified,
// so calls from several threads do not disturb one another. The parameter is a plain int, not the
// enumeration, so callers convert first, as ReferencePublications::Get does with a static_cast.
const char* Citation(int index) noexcept
{
    // Both ends need testing, because the index is signed and an enumeration based on int can
    // carry a number that has no named value. With 70 citations, 0 and 69 pass, while -1 fails the
    // first test and 70 the second. Without this line such an index would read outside the array.
    // The null result is how a caller tells "no such citation" from a text, so it has to be
    // handled before the pointer is read as a string.
    if (index < 0 || index >= numCitations)
        return nullptr;
    // The index is now within 0 to numCitations - 1, and the check on the array's length
    // guarantees that an entry exists for each of these. For example, 7 selects the eighth entry,
    // the one on the image method for small-room acoustics, because counting starts at 0.
    return citations[index];
}
} // namespace ReferencePublicationsTable
} // namespace kel
