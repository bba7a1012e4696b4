// A scene's line in the configuration file: written and read back the same,
// and any line that is not a whole scene refused.
#include "tools/ambx-bridge/config_text.h"
#include "tools/ambx-bridge/scene.h"

#include <gtest/gtest.h>

namespace ambx::bridge {
namespace {

Scene candle_scene()
{
    Scene scene;
    scene.name = "evening";
    // The name must be a known effect, because the next line reads the defaults through this
    // pointer.
    scene.effect.kind = effects::find_effect("candle");
    // Copied before brightness and seed are set, or the defaults would overwrite them.
    scene.effect.parameters = scene.effect.kind->defaults;
    scene.effect.parameters.brightness = 0.6;
    scene.effect.parameters.seed = 7;
    scene.rank = 40;
    return scene;
}

TEST(SceneTest, ALineReadsBackAsTheSceneItWasWrittenFrom)
{
    // This scene has no effect kind, so its line carries five colours instead of an effect with
    // its parameters.
    Scene mood;
    mood.name = "reading_2";
    mood.colours = {protocol::Rgb{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}};
    mood.rank = 254;
    for (const Scene &scene : {candle_scene(), mood}) {
        SCOPED_TRACE(scene.name);
        const std::string text = scene_text(scene);
        const std::optional<Scene> read = read_scene(text);
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(read->name, scene.name);
        EXPECT_EQ(read->effect.kind, scene.effect.kind);
        EXPECT_EQ(read->rank, scene.rank);
        // Writing the scene again also compares what has no check of its own here: the colours and
        // the effect's parameters.
        EXPECT_EQ(scene_text(*read), text);
    }
    // Parameters left at their defaults, such as speed and minutes, are written out too, and the
    // rank appears as priority.
    EXPECT_EQ(scene_text(candle_scene()),
              "evening effect=candle speed=1 brightness=0.6 seed=7 minutes=30 "
              "colours=ff8a14,000000 priority=40");
}

TEST(SceneTest, ALineThatIsNotAWholeSceneIsRefused)
{
    // The order counts: speed before effect is refused. So does the number of colours: candle does
    // not take one, and a scene without an effect does not take two. A scene of plain colours
    // takes no brightness, and a priority alone is no scene.
    for (const char *text : {
             "",
             "evening",
             "even ing effect=candle",
             "evening! effect=candle",
             "a-name-that-is-longer-than-thirty-two effect=candle",
             "evening effect=disco",
             "evening speed=2 effect=candle",
             "evening effect=candle speed=11",
             "evening effect=candle colours=ff0000",
             "evening effect=candle priority=1",
             "evening colours=ff0000,ff0000",
             "evening colours=ff0000,ff0000,ff0000,ff0000,ff000g",
             "evening colours=ff0000,ff0000,ff0000,ff0000,ff0000 brightness=1",
             "evening priority=40",
         })
        EXPECT_FALSE(read_scene(text)) << text;
}

// The scenes' lines stand where the first of them stood; the rest of the
// file, comments and keys, stays as a person wrote it.
TEST(SceneTest, TheFileKeepsItsOtherLinesAroundTheScenes)
{
    // "older x" is not a readable scene, yet its line is replaced as well: the key alone marks a
    // line as a scene's.
    const std::string text = "# mine\nbrightness = 0.5\nscene = old colours=000000,000000,"
                             "000000,000000,000000 priority=50\nidle = 9\nscene = older x\n";
    EXPECT_EQ(config_with_scenes(text, std::vector<Scene>{candle_scene()}),
              "# mine\nbrightness = 0.5\nscene = " + scene_text(candle_scene()) + "\nidle = 9\n");
    // With no scene line to take the place of, the new one goes at the end.
    EXPECT_EQ(config_with_scenes("idle = 9\n", std::vector<Scene>{candle_scene()}),
              "idle = 9\nscene = " + scene_text(candle_scene()) + "\n");
    // An empty list removes the scene lines and leaves no blank line behind.
    EXPECT_EQ(config_with_scenes(text, {}), "# mine\nbrightness = 0.5\nidle = 9\n");
}

} // namespace
} // namespace ambx::bridge
