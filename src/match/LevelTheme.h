#pragma once
// The look of a level: sky, ground, lane edges, gate panels, light and the
// characters' colours, laid over the level's own meshes once it is built. A
// group of four levels shares a theme (levels 1-4 the first, 5-8 the second,
// ...); a level played past the last template replays a template in a theme
// other than the one that template first showed in, so a replay looks new.
// Only colours change: the template's pieces and values stay as they are.
#include "platform/core/Math.h"

#include <string>
#include <vector>

namespace dr {

class GameObject;
class Scene;
class Transform;

struct LevelThemeColors {
    std::string name;
    Color sky;
    Color ground;
    Color laneEdge;
    /// Panels of gates that add or multiply, and of gates that subtract or divide.
    Color goodGate;
    Color badGate;
    float gateOpacity = 0.45f;
    /// The block under the gates.
    Color blockBase;
    Color light;
    Color ambient;
    Color body;
    Color arm;
    Color head;
};

class LevelTheme {
  public:
    static const std::vector<LevelThemeColors>& Themes();
    /// Levels per theme among the templates.
    static constexpr int kGroup = 4;
    /// The theme of a template shown at its own number.
    static int ForTemplate(int templateNumber);
    /// The theme of the level the counter names, played with that template
    /// (the counter past the last template picks one other than ForTemplate's).
    static int ForLevel(int counter, int templateNumber, int maxLevels);

    /// Colours the built level (its root), the characters and the scene's
    /// camera and light with theme `index`.
    static void Apply(int index, GameObject* levelRoot, const std::vector<Transform*>& characters, Scene* scene);
    /// The theme applied last (-1 before any).
    static int Current() { return s_current; }

  private:
    static inline int s_current = -1;
};

} // namespace dr
