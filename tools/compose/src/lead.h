// The lead voice: one note per beat window, pitches as MIDI note numbers.
#pragma once

namespace score {

// Pitches chosen per window (MIDI); 0 marks the two windows that never open.
inline constexpr int kLead[67] = {
    0,
    // Jingle Bells: ...bells, bells, jingle all the way; oh what fun it is to ride ... open sleigh
    71, 71, 71, 74, 67, 69, 71, 72, 72, 72, 72, 72, 71, 71, 71, 71, 71, 69, 69, 71, 69, 74,
    71, 74, 74, 72, 69, 67,
    // Joy to the World: the descending scale, let earth receive her King, let every heart...
    79, 78, 76, 74, 72, 71, 69, 67, 74, 76, 76, 78, 79, 79, 79,
    78, 76, 74, 74, 72, 71, 71,
    // descant over God Rest Ye Merry Gentlemen
    83, 79, 83, 79, 83, 79, 76, 79, 76, 81, 83, 78, 0, 76, 81,
    // held over the hits
    83};

}  // namespace score
