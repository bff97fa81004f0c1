#pragma once
// discrelay --check FILE...: checks level and object templates.
//
// Each file is first read the way the game loads it (every fault the loader
// refuses is reported with its own message). Then the game's own rules for a
// level (a template with a LevelDetails component):
// - one LevelDetails and one LevelData;
// - at least two player spots, each set, in throwing order along the course
//   (z grows from one spot to the next);
// - a spinner block with gates between each thrower and the one it throws to
//   (the exchange machine for the throw to the last player), since no disc
//   reaches a player without crossing a gate;
// - no gate on a thrower's spot, where it would take the starting pile or the
//   received pile at once;
// - the coin machine anchors set (LastWall, LastCoinFirePosition, MachineTrans,
//   coinInstPosMachine, coinCollectPosMachine, two MachineObjects) and the
//   exchange labels bound to text labels;
// and for every template: gates, obstacles, final blocks, walls and spinner
// blocks have their labels bound, and every gate names its block.
// A runner level (a template with a PlayerMain) has its own rules instead: one
// runner with its references set, a path of two or more distinct points and
// at most 100,000 long with a WinTheGame event, and a slot machine at its end.
// What leaves a runner level playing for ever is also refused by the game: a
// walking speed of 0 or less, a path of fewer than two points or too long, a
// fire rate of 0 or less, and path events that destroy the runner.
// Counts past the body caps (a starting pile or an adding or multiplying gate
// beyond the discs that become bodies) are reported too.
// One line per problem: "file: object path: field: what is wrong".
#include <iosfwd>
#include <string>
#include <vector>

namespace dr {

class Template;

class LevelChecker {
  public:
    /// The problems of one file, one line each (empty when clean).
    static std::vector<std::string> Check(const std::string& file);
    /// The problems of a loaded level with which it cannot be played to an
    /// end: the game refuses those (a file that cannot be read or parsed never
    /// becomes a level).
    static std::vector<std::string> Unplayable(const Template& level);
    /// Checks every file, prints the problems to `out`; 0 when all are clean, 2 otherwise.
    static int Run(const std::vector<std::string>& files, std::ostream& out);
};

} // namespace dr
