// The attribute tables of the reference pages: the host's own box attributes, which no page
// lists, and the descriptions of the family's attributes.

#include "utils/KelMaxReferencePages.h"

namespace kel
{
namespace
{
// These names are compared whole, so a longer name needs its own entry: "annotation_name" is
// listed beside "annotation". The comma between entries matters, because C++ joins adjacent string
// literals. Without the one after "annotation", the table would hold the single name
// "annotationbackground" and hide neither attribute, and the code would still compile. None of
// these names has a row in attributeRows.
const char* const hiddenAttributes[] = {
    "annotation",        "background",
    "canhilite",         "description",
    "drawfirstin",       "drawinlast",
    "droprole",          "editactive",
    "growboth",          "growy",
    "hidden",            "hint",
    "hinttrack",         "id",
    "ignoreclick",       "jspainterfile",
    "maxclass",          "maxfilename",
    "mousedragdelta",    "numinlets",
    "numoutlets",        "nextobject",
    "nogrow",            "object",
    "opaque",            "outlettype",
    "paintoverchildren", "patcher",
    "patching_position", "patching_rect",
    "patching_size",     "position",
    "presentation",      "presentation_position",
    "presentation_rect", "presentation_size",
    "prevobject",        "prototypename",
    "rect",              "size",
    "textfield",         "useimagebuffer",
    "varname",           "annotation_name",
    "##parameter_hasminmax##", "##parameter_minmax##",
    "parameter_mappable",
};

/** One described attribute; "{N}" in the description stands for the attribute's name. */
struct AttributeRow
{
    // Lookup key, compared whole and case-sensitively. The rows are filled by position and all
    // four fields are plain text pointers, so two swapped columns would still compile.
    const char* name;
    // One of the words "int", "string" or "boolean", handed to the caller as text.
    const char* type;
    // Short phrase copied out unchanged. "{N}" is not replaced here, so a digest has to be written
    // without it.
    const char* digest;
    // Longer text with the inline mark-up. It may hold "{N}" several times, as in the "internals"
    // row, or not at all, as in the "port" row.
    const char* description;
};

// Builds one whole row for a channel count. W has to be a string literal, because the text is
// assembled by joining adjacent literals: with "input" the digest becomes "number of input
// channels". The attribute's name is not pasted into the description, which keeps "{N}" for
// getAttributeDescription to fill in like any other row.
#define KEL_CHANNELS_ROW(attributeName, W)                                                                        \
    {                                                                                                             \
        attributeName, "int", "number of " W " channels",                                                         \
            "The <m> {N} </m> attribute represents the number of " W                                              \
            " channels of the object. This  attribute must be set in the object box, when the object is "        \
            "instantiated; it can not be later set with a message (or <o>attrui</o> or inspector), since  the "   \
            "number of signal inlets or outlets can not be changed dynamically."                                  \
    }

// Starts with the closing "</m>", so the literal before it has to end with an open "<m> {N}". For
// "mc" the joined text then reads "Note that the <m> mc </m> attribute cannot be set via message",
// and so on. More literals may follow it, as in the "mode" row.
#define KEL_FIXED_IN_BOX                                                                                          \
    " </m> attribute cannot be set via message, <o>attrui</o> or inspector; it must be typed directly within "   \
    "the object box."

// The lookup walks this table from the top and stops at the first match, so a second row with the
// same name would never be reached. The array takes its length from its rows, so a new attribute
// needs only a new row. Names with the same meaning, such as "inputs", "inlets" and "sources",
// have separate rows whose texts differ only in the name filled in.
const AttributeRow attributeRows[] = {
    KEL_CHANNELS_ROW("inputs", "input"),
    KEL_CHANNELS_ROW("inlets", "input"),
    KEL_CHANNELS_ROW("sources", "input"),
    KEL_CHANNELS_ROW("outputs", "output"),
    KEL_CHANNELS_ROW("outlets", "output"),
    KEL_CHANNELS_ROW("speakers", "output"),
    KEL_CHANNELS_ROW("channels", "input and output"),
    {"rows", "int", "number of rows",
     "The <m> {N} </m> attribute represents the number of rows. It can not be changed dynamically (via message "
     "or <o>attrui</o> or inspector)."},
    {"cols", "int", "number of columns",
     "The <m> {N} </m> attribute represents the number of columns. It can not be changed dynamically (via "
     "message or <o>attrui</o> or inspector)."},
    {"rooms", "int", "number of shared late reverbs",
     "The <m> {N} </m> attribute represents the number of shared late reverbs. It can not be changed "
     "dynamically (via message or <o>attrui</o> or inspector)."},
    {"internals", "int", "number of internal (reverberation) channels",
     "The <m> {N} </m> attribute represents the number of internal channels of the artificial reverberator. "
     "<br/> Vorn uses a Feedback Delay Network (FDN) reverberator engine. <br/> Basically this can be seen as an "
     "array of delay lines which are fed back into a mixing matrix. The <m> {N} </m> attributes represents the "
     "size of the feedback matrix. <br/> Choosing the size of this matrix is a trade-off between CPU consumption "
     "and the echo density. <br/> Increasing the size of the matrix will generate a densier reverb tail at the "
     "expense of a higher CPU load. <br/> A typical value of 8 is a good compromise between CPU load and natural "
     "sounding reverb. A value of 16 may be useful especially when dealing with a very long reverberation time "
     "or with very percussive sound (where a smaller FDN might sometimes sounds too poor). <br/> It is "
     "recommended not to use a value below 6. "},
    {"order", "int", "Ambisonic order of the stream",
     "The <m> {N} </m> attribute represents the Ambisonic order of the stream. <br/>For 2D Ambisonic, the number "
     "of components is (2 x order + 1).<br/>For 3D Ambisonic, the number of components is (order+1) x "
     "(order+1)."},
    {"beams", "int", "number of beamforming voices",
     "The <m> {N} </m> attribute represents the number of beamforming voices."},
    {"dimension", "int", "dimension of the Ambisonic stream",
     "The <m> {N} </m> attribute represents the dimension of the Ambisonic stream: either 2D or 3D."},
    {"embed", "boolean", "store state within the patcher",
     "The <m> {N} </m> attribute allows to store the state of the object within the patcher. The complete state "
     "of the object is stored whenever the patcher is saved to disk. Upon loading the patcher or copying the "
     "object box, the state is restored."},
    {"port", "int", "port number", "Port number."},
    {"ip", "string", "IP address", "IP address."},
    {"mc", "int", "multichannel patch-cord",
     "The <m> {N} </m> attribute enables multichannel patch-cord for this object (compatible with Max8 or "
     "higher). Note that the <m> {N}" KEL_FIXED_IN_BOX},
    {"initwith", "string", "initial state of the object",
     "The <m> {N} </m> attribute can be used to specify the initial state of the object. You should provide a "
     "list of comma-separated OSC commands. The list of messages should be quoted (with double-quotes). This is "
     "similar to sending the list of commands via <o>loadbang</o> or <o>loadmess</o>.<br/> Have a look at the "
     "<i>vorn5.tuto-osc-3.maxpat</i> example for further details.<br/> Note that the <m> {N}" KEL_FIXED_IN_BOX},
    {"mode", "string", "source mode",
     "The <m> {N} </m> attribute is used to specify the \"input type\" of each source. <o>vorn5.vorn~</o> "
     "supports mono and stereo input sources.<br/><br/> Note that the <m> {N}" KEL_FIXED_IN_BOX
     "<br/><br/>Possible syntax:<br/>@mode \"mono\" : all sources are mono (default)<br/>@mode \"stereo\" : all "
     "sources are stereo<br/>@mode \"mono mono stereo\" : a list of modes for each of the 3 sources<br/>You can "
     "also use the shorthand notation : @mode \"m m s\"<br/>@mode \"mono 2 stereo 1\" : 2 mono sources, followed "
     "by 1 stereo source<br/>You can also use the shorthand notation : @mode \"m 2 s 1\""},
    {"parameter_enable", "boolean", "compatibility with snapshots",
     "The <m> {N} </m> attribute is used for compatibility with snapshots. It can also be used to store the "
     "initial state of the object (see 'Initial Enable' in the Max inspector)."},
};

#undef KEL_CHANNELS_ROW
#undef KEL_FIXED_IN_BOX
} // namespace

// Tests the prefix first and then the table, both case-sensitively. An empty name passes both
// tests and is not hidden.
bool MaxReferencePages::attributeShouldBeHidden(const String& attributeName)
{
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test: "_parameter_range" gives 0 and is hidden, while "my_parameter_range" gives npos and
    // goes on to the table. Names such as "parameter_mappable" lack the leading underscore and
    // therefore need a table entry.
    if (attributeName.GetStdString().rfind("_parameter_", 0) == 0)
        return true;
    // The left side is a std::string, so == compares the characters and not the pointers.
    for (const char* hidden : hiddenAttributes)
        if (attributeName.GetStdString() == hidden)
            return true;
    // "parameter_enable" ends up here: it has neither the prefix nor an entry in the table, and so
    // it stays visible and takes its text from attributeRows.
    return false;
}

// The three results are passed in the order type, description, digest, whereas a row stores the
// digest before the description. All three are String references, so a caller that swaps two of
// them gets no compiler error. The name must not be the same object as one of the results, since
// those are cleared before the name is read.
void MaxReferencePages::getAttributeDescription(String& type, String& description, String& digest,
                                                const String& attributeName)
{
    // Clearing comes before the search so that an unknown name leaves three empty texts and not
    // those of an earlier call.
    type.Clear();
    description.Clear();
    digest.Clear();
    for (const AttributeRow& row : attributeRows)
    {
        // Only the whole name matches: "rows" finds its row, "row" and "Rows" run through the
        // table without a result.
        if (attributeName.GetStdString() != row.name)
            continue;
        type = String(row.type);
        digest = String(row.digest);
        // Fills in the name: for "rows" the text begins "The <m> rows </m> attribute represents
        // the number of rows." The mark-up tags stay in place, since each page form treats them in
        // its own way.
        description = String(row.description).Replacing(String("{N}"), attributeName);
        // Leaves at the first match; running off the end of the loop is the case of an unknown
        // name.
        return;
    }
}
} // namespace kel
