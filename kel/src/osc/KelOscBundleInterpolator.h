#pragma once

#include "osc/KelOscArgument.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscInterface.h"
#include "osc/KelOscMessage.h"

namespace kel
{
/**
    The bundle between two bundles: every pair of messages with equal patterns gives one message
    whose numbers are interpolated linearly (integers rounded half away from zero into 'h') and
    whose booleans and strings take the second side above 50 %; position messages of the same
    object in different whole-position formats are blended in Cartesian space. Messages without
    a partner are left out.

    With onlyChanges, pairs whose values are equal, argument-less pairs and pairs under
    "/window" are left out, and 0 and 100 % are not taken as copies of either side.
*/
class OscBundleInterpolator : public OscInterface
{
public:
    OscBundleInterpolator() = default;
    ~OscBundleInterpolator() override;

    MaxMspDocumentation GetMaxMspDocumentation() const override;

    /** Most pairs of messages one interpolation makes, as many as the snapshots hold messages. */
    static constexpr unsigned long maximumNumPairs = 500000;

    /** Recomputes interpolatedBundle; raises for a pair whose arguments cannot be interpolated,
        keeping the messages made before it. More than maximumNumPairs pairs are refused before
        any is made (interpolatedBundle then empty), and so are pairs whose messages, made and
        then handled, need more of the work budget than is left (OscWorkBudget): the messages
        are drawn for, their handling required. */
    void updateInterpolatedBundle();
    /** The same between two bundles kept elsewhere (fromBundle and toBundle are not used). */
    void UpdateBetween(const OscBundle& from, const OscBundle& to);

    /** Appends the interpolated arguments of the pair to out; false when none could be (or there
        are none). Raises when the argument counts differ. */
    bool interpolate(OscMessage& out, const OscMessage& a, const OscMessage& b) const;
    bool interpolate(OscMessage& out, const OscArgument& x, const OscArgument& y) const;
    /** Equal numbers, equal truth values (a boolean against a boolean or a number), equal texts. */
    static bool areSimilar(const OscArgument& x, const OscArgument& y);
    /** Both end with a format name, lead with the same words, and the formats are the same or
        both set a whole position. */
    static bool arePositionMessages(const OscAddressPattern& a, const OscAddressPattern& b);
    /** The blended point in a's format, under a's leading words. */
    OscMessage interpolatePositions(const OscMessage& a, const OscMessage& b) const;

    OscBundle fromBundle;
    OscBundle toBundle;
    /** From 0 to 100. */
    double percentage = 0.0;
    OscBundle interpolatedBundle;
    bool onlyChanges = false;
};
} // namespace kel
