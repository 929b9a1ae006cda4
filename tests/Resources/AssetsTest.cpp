// The shipped assets, read the way the game reads them: sheets through the
// sprite-frame cache, fonts through the bitmap-font loader, files through the
// search paths of the start-up. Besides "every name exists" this pins the
// geometry the layouts build on (the code places art by bounding boxes) and
// the texture grouping the draw-call budget relies on. The grey shader files
// are drawn with for real by the GL program tests.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "assets/BMFont.h"
#include "assets/FileUtils.h"
#include "assets/Image.h"
#include "assets/SpriteFrame.h"
#include "assets/SpriteFrameCache.h"
#include "assets/TTFont.h"
#include "assets/Texture2D.h"
#include "scene/ParticleSystem.h"
#include "support/TestSupport.h"

namespace ke::test {
namespace {

// Loaded at start-up, in this order; every later lookup is by name across them.
const std::vector<std::string> kStartupSheets = {
    "main_gameimage.plist",  "main_gameimage1.plist", "main_gameimage2.plist",
    "main_gameimage3.plist", "title_gameimage.plist", "help_gameimage.plist",
};
// Loaded by the result screen and by the pause/loading overlay themselves.
const std::string kEndingSheet = "ending_gameimage.plist";
const std::string kLoadingSheet = "loading/main_gameimage_loading.plist";

std::string fmt(const char* format, int a) {
    char buf[128];
    std::snprintf(buf, sizeof buf, format, a);
    return buf;
}
std::string fmt(const char* format, int a, int b) {
    char buf[128];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

// Frames of the game scene: world, riders, effects, HUD (one texture).
std::vector<std::string> gameFrames() {
    std::vector<std::string> names = {
        "main_rail_1.png",         "main_rail_2.png",         "main_rail_3.png",
        "main_rail_5.png",         "main_effect_smoke.png",   "main_effect_spray_1.png",
        "main_effect_spray_2.png", "main_frame_distance.png", "main_frame_pause.png",
        "main_taptostart.png",     "main_object_1_1.png",     "main_object_1_2.png",
        "main_object_1_3.png",
    };
    for (int i = 1; i <= 8; ++i) names.push_back(fmt("main_effect_%d.png", i));
    for (int i = 1; i <= 3; ++i) names.push_back(fmt("main_effect_waterfall_%d.png", i));
    for (int p = 1; p <= 5; ++p) {
        names.push_back(fmt("main_player%d_1.png", p));
        for (int k = 1; k <= 3; ++k) names.push_back(fmt("main_player%d_run_%d.png", p, k));
        for (int k = 1; k <= 2; ++k) names.push_back(fmt("main_player%d_jump_%d.png", p, k));
    }
    return names;
}

// Frames of scenery set n (one texture per set).
std::vector<std::string> sceneryFrames(int n) {
    std::vector<std::string> names = {
        fmt("main_back_%d_1.png", n), fmt("main_back_%d_2.png", n), fmt("main_back_%d_3.png", n),
        fmt("main_ground_%d.png", n), fmt("main_tree_%d_1.png", n), fmt("main_tree_%d_2.png", n),
    };
    if (n == 1) names.insert(names.end(), {"main_cloud_1.png", "main_cloud_2.png"});
    if (n == 2) names.push_back("main_cloud_3.png");
    return names;
}

const std::vector<std::string> kTitleFrames = {
    "title_title.png",
    "title_btn_start.png",
    "title_btn_worldranking.png",
    "title_icon_twitter.png",
    "title_icon_speaker_on.png",
    "title_icon_speaker_off.png",
    "title_icon_help.png",
    "title_new.png",
};
const std::vector<std::string> kHelpFrames = {
    "help_back.png", "help_help.png", "help_btn_left.png", "help_btn_right.png", "help_point.png",
};
const std::vector<std::string> kEndingFrames = {
    "ending_back.png",      "ending_detailback.png", "ending_best.png",        "ending_newrecord.png",
    "ending_btn_title.png", "ending_btn_retry.png",  "ending_btn_twitter.png",
};
const std::vector<std::string> kLoadingFrames = {
    "loading_gage_empty.png", "loading_gage_full.png",  "loading_btn_gamestart.png", "loading_text.png",
    "main_btn_backgame.png",  "main_btn_backtitle.png", "main_btn_quorvalent.png",
};

class AssetsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        cache = SpriteFrameCache::getInstance();
        cache->removeSpriteFrames();
    }

    void loadStartupSheets() {
        for (const auto& sheet : kStartupSheets) ASSERT_TRUE(cache->addSpriteFramesWithFile(sheet)) << sheet;
    }
    void loadAllSheets() {
        loadStartupSheets();
        ASSERT_TRUE(cache->addSpriteFramesWithFile(kEndingSheet));
        ASSERT_TRUE(cache->addSpriteFramesWithFile(kLoadingSheet));
    }

    // Names of `wanted` that no loaded sheet has, joined for one message.
    std::string missing(const std::vector<std::string>& wanted) const {
        std::string out;
        for (const auto& n : wanted)
            if (!cache->hasSpriteFrame(n)) out += n + " ";
        return out;
    }

    // Size in points (frames are untrimmed: the rect is the whole picture).
    Size sizeOf(const std::string& name) const {
        SpriteFrame* f = cache->getSpriteFrameByName(name);
        return f ? f->getOriginalSize() : Size();
    }

    SpriteFrameCache* cache = nullptr;
};

TEST_F(AssetsTest, EveryFrameTheGameNamesIsInTheSheetItsScreenLoads) {
    // What start-up loads must serve the title, the help pages and a run.
    loadStartupSheets();
    std::vector<std::string> startup = gameFrames();
    for (int n = 1; n <= 3; ++n) {
        auto s = sceneryFrames(n);
        startup.insert(startup.end(), s.begin(), s.end());
    }
    startup.insert(startup.end(), kTitleFrames.begin(), kTitleFrames.end());
    startup.insert(startup.end(), kHelpFrames.begin(), kHelpFrames.end());
    EXPECT_EQ(missing(startup), "");
    // The result screen and the overlay find their frames in their own sheets.
    ASSERT_TRUE(cache->addSpriteFramesWithFile(kEndingSheet));
    ASSERT_TRUE(cache->addSpriteFramesWithFile(kLoadingSheet));
    auto inSheet = [&](const std::string& sheet, const std::vector<std::string>& wanted) {
        auto names = cache->getSpriteFrameNames(sheet);
        std::set<std::string> have(names.begin(), names.end());
        std::string out;
        for (const auto& n : wanted)
            if (!have.count(n)) out += n + " ";
        return out;
    };
    EXPECT_EQ(inSheet(kEndingSheet, kEndingFrames), "");
    EXPECT_EQ(inSheet(kLoadingSheet, kLoadingFrames), "");
    // The result screen drops its texture by this name when it leaves.
    SpriteFrame* back = cache->getSpriteFrameByName("ending_back.png");
    ASSERT_NE(back, nullptr);
    const std::string path = back->getTexture()->getPath();
    EXPECT_EQ(path.substr(path.size() - std::string("ending_gameimage.png").size()), "ending_gameimage.png");
}

TEST_F(AssetsTest, NoFrameNameIsDefinedByTwoSheets) {
    // A later sheet would silently replace an earlier sheet's frame.
    std::map<std::string, std::string> owner;
    std::vector<std::string> sheets = kStartupSheets;
    sheets.push_back(kEndingSheet);
    sheets.push_back(kLoadingSheet);
    for (const auto& sheet : sheets) {
        ASSERT_TRUE(cache->addSpriteFramesWithFile(sheet)) << sheet;
        for (const auto& n : cache->getSpriteFrameNames(sheet)) {
            auto [it, fresh] = owner.emplace(n, sheet);
            EXPECT_TRUE(fresh) << n << " is in " << it->second << " and " << sheet;
        }
    }
}

// Frames keep their visible part and a 1-pixel transparent margin, no more:
// a fully transparent border costs a GPU pixels and shows nothing.
TEST_F(AssetsTest, FramesAreUnrotatedTrimmedToWhatShowsAndInsideTextures) {
    loadAllSheets();
    std::vector<std::string> sheets = kStartupSheets;
    sheets.push_back(kEndingSheet);
    sheets.push_back(kLoadingSheet);
    for (const auto& sheet : sheets) {
        auto names = cache->getSpriteFrameNames(sheet);
        ASSERT_FALSE(names.empty()) << sheet;
        for (const auto& n : names) {
            SpriteFrame* f = cache->getSpriteFrameByName(n);
            ASSERT_NE(f, nullptr) << n;
            Texture2D* t = f->getTexture();
            ASSERT_NE(t, nullptr) << n;
            ASSERT_TRUE(t->hasPixelData()) << n;
            EXPECT_LE(t->getPixelsWide(), 2048) << sheet;
            EXPECT_LE(t->getPixelsHigh(), 2048) << sheet;
            const Rect& r = f->getRectInPixels();
            EXPECT_FALSE(f->isRotated()) << n;
            const Size& whole = f->getOriginalSizeInPixels();
            ASSERT_LE(r.size.width, whole.width) << n;
            ASSERT_LE(r.size.height, whole.height) << n;
            // Where the kept part sits in the picture (the offset is its centre's, y up).
            const float left = (whole.width - r.size.width) / 2 + f->getOffsetInPixels().x;
            const float top = (whole.height - r.size.height) / 2 - f->getOffsetInPixels().y;
            EXPECT_EQ(left, std::floor(left)) << n;
            EXPECT_EQ(top, std::floor(top)) << n;
            EXPECT_GE(left, 0.0f) << n;
            EXPECT_GE(top, 0.0f) << n;
            EXPECT_LE(left + r.size.width, whole.width) << n;
            EXPECT_LE(top + r.size.height, whole.height) << n;
            EXPECT_GE(r.origin.x, 1.0f) << n;  // room for the extruded edge
            EXPECT_GE(r.origin.y, 1.0f) << n;
            EXPECT_LE(r.origin.x + r.size.width + 1, float(t->getPixelsWide())) << n;
            EXPECT_LE(r.origin.y + r.size.height + 1, float(t->getPixelsHigh())) << n;

            // A trimmed side ends in one transparent row or column, with something visible next to it.
            const int x0 = int(r.origin.x), y0 = int(r.origin.y), w = int(r.size.width),
                      h = int(r.size.height);
            auto alpha = [&](int x, int y) {
                return t->getData()[(size_t(y0 + y) * t->getPixelsWide() + x0 + x) * 4 + 3];
            };
            auto rowShows = [&](int y) {
                for (int x = 0; x < w; ++x)
                    if (alpha(x, y)) return true;
                return false;
            };
            auto columnShows = [&](int x) {
                for (int y = 0; y < h; ++y)
                    if (alpha(x, y)) return true;
                return false;
            };
            bool anything = false;
            for (int y = 0; y < h && !anything; ++y) anything = rowShows(y);
            if (!anything) continue;  // nothing to trim to: kept whole
            const bool trimmedLeft = left > 0, trimmedTop = top > 0;
            const bool trimmedRight = left + r.size.width < whole.width,
                       trimmedBottom = top + r.size.height < whole.height;
            EXPECT_TRUE(!trimmedLeft || (!columnShows(0) && w > 1 && columnShows(1))) << n << " left";
            EXPECT_TRUE(!trimmedRight || (!columnShows(w - 1) && w > 1 && columnShows(w - 2)))
                << n << " right";
            EXPECT_TRUE(!trimmedTop || (!rowShows(0) && h > 1 && rowShows(1))) << n << " top";
            EXPECT_TRUE(!trimmedBottom || (!rowShows(h - 1) && h > 1 && rowShows(h - 2))) << n << " bottom";
            // An untrimmed side shows something at the picture's edge, or only its margin was left.
            EXPECT_TRUE(trimmedLeft || (columnShows(0) || (w > 1 && columnShows(1)))) << n << " left kept";
            EXPECT_TRUE(trimmedRight || (columnShows(w - 1) || (w > 1 && columnShows(w - 2))))
                << n << " right kept";
            EXPECT_TRUE(trimmedTop || (rowShows(0) || (h > 1 && rowShows(1)))) << n << " top kept";
            EXPECT_TRUE(trimmedBottom || (rowShows(h - 1) || (h > 1 && rowShows(h - 2))))
                << n << " bottom kept";
        }
    }
}

TEST_F(AssetsTest, ARunDrawsFromOneTexturePerLayerGroup) {
    // The draw-call budget: world, riders, effects and HUD share one texture,
    // and each scenery set is one more.
    loadStartupSheets();
    auto textures = [&](const std::vector<std::string>& names) {
        std::set<Texture2D*> out;
        for (const auto& n : names) {
            SpriteFrame* f = cache->getSpriteFrameByName(n);
            EXPECT_NE(f, nullptr) << n;
            if (f) out.insert(f->getTexture());
        }
        return out;
    };
    std::set<Texture2D*> game = textures(gameFrames());
    ASSERT_EQ(game.size(), 1u);
    std::set<Texture2D*> sets;
    for (int n = 1; n <= 3; ++n) {
        std::set<Texture2D*> one = textures(sceneryFrames(n));
        ASSERT_EQ(one.size(), 1u) << "scenery " << n;
        sets.insert(*one.begin());
    }
    EXPECT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets.count(*game.begin()), 0u);
}

TEST_F(AssetsTest, ObjectCatalogueNamesOnlyLoadedFrames) {
    loadStartupSheets();
    const std::string xml = FileUtils::getInstance()->getStringFromFile("Object.xml");
    ASSERT_FALSE(xml.empty());
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(xml.c_str(), xml.size()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* root = doc.FirstChildElement();
    ASSERT_NE(root, nullptr);
    std::set<std::string> objects;
    std::set<std::string> animations;
    int frameCount = 0;
    for (const auto* obj = root->FirstChildElement("object"); obj; obj = obj->NextSiblingElement()) {
        const char* name = obj->Attribute("name");
        ASSERT_NE(name, nullptr);
        const int number = obj->IntAttribute("number", 1);
        const auto* sprite = obj->FirstChildElement("sprite");
        ASSERT_NE(sprite, nullptr) << name;
        const int count = number > 1 ? number : 1;
        for (int i = 1; i <= count; ++i) {
            auto format = [&](const char* s) { return number > 1 ? fmt(s, i) : std::string(s); };
            const std::string objectName = format(name);
            objects.insert(objectName);
            EXPECT_TRUE(cache->hasSpriteFrame(format(sprite->Attribute("frame")))) << objectName;
            for (const auto* anim = obj->FirstChildElement("animation"); anim;
                 anim = anim->NextSiblingElement()) {
                ASSERT_NE(anim->Attribute("name"), nullptr);
                EXPECT_GT(anim->FloatAttribute("delay", 0.0f), 0.0f);
                animations.insert(objectName + "-" + anim->Attribute("name"));
                int frames = 0;
                for (const auto* fr = anim->FirstChildElement("frame"); fr; fr = fr->NextSiblingElement()) {
                    const std::string f = format(fr->Attribute("name"));
                    EXPECT_TRUE(cache->hasSpriteFrame(f)) << objectName << ": " << f;
                    ++frames;
                    ++frameCount;
                }
                EXPECT_GT(frames, 0) << objectName;
            }
        }
    }
    for (int p = 1; p <= 5; ++p) {
        EXPECT_TRUE(objects.count(fmt("player%d", p))) << p;
        EXPECT_TRUE(animations.count(fmt("player%d-run", p))) << p;
        EXPECT_TRUE(animations.count(fmt("player%d-jump", p))) << p;
    }
    EXPECT_EQ(frameCount, 5 * (3 + 2));
}

TEST_F(AssetsTest, RailTypesHaveClearlyDifferentLengths) {
    loadStartupSheets();
    const Size first = sizeOf("main_rail_5.png");
    const Size t1 = sizeOf("main_rail_1.png"), t2 = sizeOf("main_rail_2.png"), t3 = sizeOf("main_rail_3.png");
    // At least 30 points apart, longest first: the mix of types is the difficulty.
    EXPECT_GE(first.width - t1.width, 30.0f);
    EXPECT_GE(t1.width - t2.width, 30.0f);
    EXPECT_GE(t2.width - t3.width, 30.0f);
    for (const Size& s : {first, t1, t2, t3}) {
        EXPECT_EQ(s.height, first.height);
        EXPECT_GE(s.height, 14.0f);
        EXPECT_LE(s.height, 18.0f);
    }
}

TEST_F(AssetsTest, AnimationFramesShareTheirSizeAndLayoutsFitTheWindow) {
    loadAllSheets();
    // Frames that replace each other on one sprite keep its box.
    auto sameSize = [&](const std::vector<std::string>& names) {
        const Size s0 = sizeOf(names[0]);
        for (const auto& n : names) EXPECT_EQ(sizeOf(n), s0) << n << " vs " << names[0];
    };
    std::vector<std::string> riders;
    for (int p = 1; p <= 5; ++p) {
        riders.push_back(fmt("main_player%d_1.png", p));
        for (int k = 1; k <= 3; ++k) riders.push_back(fmt("main_player%d_run_%d.png", p, k));
        for (int k = 1; k <= 2; ++k) riders.push_back(fmt("main_player%d_jump_%d.png", p, k));
    }
    sameSize(riders);
    const Size rider = sizeOf(riders[0]);
    EXPECT_EQ(rider.width, rider.height);
    EXPECT_GE(rider.width, 36.0f);
    EXPECT_LE(rider.width, 44.0f);
    sameSize({"main_effect_waterfall_1.png", "main_effect_waterfall_2.png", "main_effect_waterfall_3.png"});
    sameSize({"main_effect_spray_1.png", "main_effect_spray_2.png"});
    std::vector<std::string> splash;
    for (int i = 1; i <= 8; ++i) splash.push_back(fmt("main_effect_%d.png", i));
    sameSize(splash);
    sameSize({"loading_gage_empty.png", "loading_gage_full.png"});
    sameSize({"title_icon_speaker_on.png", "title_icon_speaker_off.png"});

    // Full-screen pictures cover the 320 x 480 point design screen.
    for (const char* n :
         {"main_back_1_1.png", "main_back_2_1.png", "main_back_3_1.png", "help_back.png", "ending_back.png"})
        EXPECT_EQ(sizeOf(n), Size(320, 480)) << n;
    // Title: the icon row (speaker, help, ranking, share, 10 pt apart) fits
    // the width, and the logo centred at 0.85 of a 480 pt window stays on it.
    const float row = sizeOf("title_icon_speaker_on.png").width + sizeOf("title_icon_help.png").width +
                      sizeOf("title_btn_worldranking.png").width + sizeOf("title_icon_twitter.png").width +
                      30;
    EXPECT_LE(row, 320.0f);
    EXPECT_LE(0.85f * 480 + sizeOf("title_title.png").height / 2, 480.0f);
    EXPECT_LE(sizeOf("title_btn_start.png").width, 320.0f);
    // Result: three buttons 10 pt apart fit; the panel, moved 15 pt above
    // buttons standing on y = 330 at 0.9 scale, stays inside a 480 pt window.
    const float buttons = sizeOf("ending_btn_title.png").width + sizeOf("ending_btn_retry.png").width +
                          sizeOf("ending_btn_twitter.png").width + 20;
    EXPECT_LE(buttons, 320.0f);
    const float buttonsTop = 330 + 0.9f * sizeOf("ending_btn_retry.png").height;
    EXPECT_LE(buttonsTop + 15 + sizeOf("ending_detailback.png").height, 480.0f);
    // Pause: title and back-to-game side by side, 15 pt apart.
    EXPECT_LE(sizeOf("main_btn_backtitle.png").width + sizeOf("main_btn_backgame.png").width + 15, 320.0f);
    // Tap to start: the help picture and the prompt on top of it fit 480 pt.
    EXPECT_LE(sizeOf("help_help.png").height / 2 + sizeOf("main_taptostart.png").height, 240.0f);
    // Strips are one design width wide, so three cover any window width.
    for (int n = 1; n <= 3; ++n)
        for (const auto& s :
             {fmt("main_back_%d_2.png", n), fmt("main_ground_%d.png", n), fmt("main_back_%d_3.png", n)})
            EXPECT_EQ(sizeOf(s).width, 320.0f) << s;
}

TEST_F(AssetsTest, BackgroundStripsTileWithoutASeam) {
    loadStartupSheets();
    std::map<std::string, Image*> pages;
    for (int n = 1; n <= 3; ++n) {
        for (const auto& name :
             {fmt("main_back_%d_2.png", n), fmt("main_ground_%d.png", n), fmt("main_back_%d_3.png", n)}) {
            SpriteFrame* f = cache->getSpriteFrameByName(name);
            ASSERT_NE(f, nullptr) << name;
            const std::string& path = f->getTexture()->getPath();
            Image*& img = pages[path];
            if (!img) {
                img = new Image();
                ASSERT_TRUE(img->initWithImageFile(path)) << path;
            }
            const Rect r = f->getRectInPixels();
            const int x0 = int(r.origin.x), y0 = int(r.origin.y), w = int(r.size.width),
                      h = int(r.size.height);
            auto px = [&](int x, int y) {
                return img->getData() + (size_t(y0 + y) * img->getWidth() + x0 + x) * 4;
            };
            int worst = 0;
            for (int y = 0; y < h; ++y)
                for (int c = 0; c < 4; ++c)
                    worst = std::max(worst, std::abs(int(px(0, y)[c]) - int(px(w - 1, y)[c])));
            EXPECT_LE(worst, 1) << name << ": left and right columns differ";
            // The ground is solid (the far strip stands on its top edge), and the
            // far strip's foot is solid too, so no sky shows between them.
            if (name.find("ground") != std::string::npos) {
                for (int y = 0; y < h; y += 7)
                    for (int x = 0; x < w; x += 7)
                        ASSERT_EQ(px(x, y)[3], 255) << name << " at " << x << "," << y;
            } else if (name.find("_2.png") != std::string::npos) {
                for (int x = 0; x < w; ++x) ASSERT_EQ(px(x, h - 1)[3], 255) << name << " bottom row at " << x;
            }
        }
    }
    for (auto& [path, img] : pages) img->release();
}

// The RGBA pixels of one frame, read from its sheet's PNG.
struct FramePixels {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const { return rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4; }
};

FramePixels framePixels(SpriteFrameCache* cache, const std::string& name) {
    FramePixels out;
    SpriteFrame* f = cache->getSpriteFrameByName(name);
    if (!f) return out;
    Image img;
    if (!img.initWithImageFile(f->getTexture()->getPath())) return out;
    const Rect r = f->getRectInPixels();
    out.w = int(r.size.width);
    out.h = int(r.size.height);
    for (int y = 0; y < out.h; ++y) {
        const uint8_t* row =
            img.getData() + (size_t(r.origin.y) + size_t(y)) * img.getWidth() * 4 + size_t(r.origin.x) * 4;
        out.rgba.insert(out.rgba.end(), row, row + size_t(out.w) * 4);
    }
    return out;
}

// Every button that shows an icon shows it the same way: icon, a stretch of
// clear face, then the label. Along the middle band of the face, a column is
// content when a pixel in it is far from the plain face of its row (taken
// just inside the button's left edge). 8 plain px (4 pt) is a gap an eye
// sees; the space between two words of a label is less, so an icon jammed
// against its label measures as one wide thing.
TEST_F(AssetsTest, IconButtonsKeepClearFaceBetweenIconAndLabel) {
    loadAllSheets();
    for (const char* name : {"title_btn_worldranking.png", "title_btn_start.png", "ending_btn_title.png",
                             "ending_btn_retry.png", "ending_btn_twitter.png", "loading_btn_gamestart.png",
                             "main_btn_backgame.png", "main_btn_backtitle.png", "main_btn_quorvalent.png"}) {
        SCOPED_TRACE(name);
        const FramePixels f = framePixels(cache, name);
        ASSERT_GT(f.w, 0);
        const int y0 = f.h * 3 / 10, y1 = f.h * 6 / 10, faceX = 14;
        auto content = [&](int x) {
            for (int y = y0; y < y1; ++y) {
                const uint8_t *p = f.at(x, y), *face = f.at(faceX, y);
                int d = 0;
                for (int c = 0; c < 3; ++c) d += std::abs(int(p[c]) - int(face[c]));
                if (d > 90) return true;
            }
            return false;
        };
        int x = faceX;
        while (x < f.w && !content(x)) ++x;
        const int iconStart = x;
        // The icon ends at the first run of 8 plain columns (a ring-shaped
        // icon has a narrower hole); the label follows.
        int plain = 0;
        for (; x < f.w && plain < 8; ++x) plain = content(x) ? 0 : plain + 1;
        const int iconEnd = x - plain;
        while (x < f.w && !content(x)) ++x;
        EXPECT_LT(iconStart, f.w / 3) << "an icon in the left third";
        EXPECT_LE(iconEnd - iconStart, f.h) << "the icon stands apart from the label, from " << iconStart;
        EXPECT_LT(x, f.w - faceX) << "a label after the icon";
    }
}

// Each scenery's trees wear that scenery's colours: the needles in shade
// (dark, saturated pixels; snow and highlights left out) are green in the
// morning snow and indigo at night, not the teal of a pine in daylight.
TEST_F(AssetsTest, TreesWearTheirSceneryColours) {
    loadStartupSheets();
    for (int n = 1; n <= 3; n += 2) {
        for (int v = 1; v <= 2; ++v) {
            const std::string name = fmt("main_tree_%d_%d.png", n, v);
            SCOPED_TRACE(name);
            const FramePixels f = framePixels(cache, name);
            ASSERT_GT(f.w, 0);
            double sum[3] = {0, 0, 0};
            int count = 0;
            for (int y = 0; y < f.h; ++y)
                for (int x = 0; x < f.w; ++x) {
                    const uint8_t* p = f.at(x, y);
                    const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
                    if (p[3] < 250 || hi - lo < 40 || hi >= 110) continue;
                    for (int c = 0; c < 3; ++c) sum[c] += p[c];
                    ++count;
                }
            ASSERT_GT(count, 500);
            const double r = sum[0] / count, g = sum[1] / count, b = sum[2] / count;
            if (n == 1) {
                EXPECT_GT(g, b) << "morning needles are green";
            } else {
                EXPECT_GT(b, g + 35) << "night needles are indigo, not green: r " << r << " g " << g << " b "
                                     << b;
                EXPECT_GT(b, r + 35);
            }
        }
    }
}

TEST_F(AssetsTest, BitmapFontsHaveEveryGlyphTheirLabelsShow) {
    // The distance read-out and the result rows show digits, "m" and a sign.
    for (const char* file :
         {"main_font_score-export.fnt", "ending_font_score-export.fnt", "ending_font_best-export.fnt"}) {
        BMFont* font = BMFont::getOrLoad(file);
        ASSERT_NE(font, nullptr) << file;
        ASSERT_EQ(font->getPageCount(), 1u) << file;
        Texture2D* page = font->getPageTexture(0);
        ASSERT_NE(page, nullptr) << file;
        EXPECT_GT(font->getLineHeight(), 0) << file;
        for (char ch : std::string("0123456789m-")) {
            const BMFontChar* c = font->getChar(uint32_t(ch));
            ASSERT_NE(c, nullptr) << file << " lacks '" << ch << "'";
            EXPECT_GT(c->xadvance, 0) << file << " '" << ch << "'";
            EXPECT_GT(c->width, 0) << file << " '" << ch << "'";
            EXPECT_LE(c->x + c->width, page->getPixelsWide()) << file << " '" << ch << "'";
            EXPECT_LE(c->y + c->height, page->getPixelsHigh()) << file << " '" << ch << "'";
            // The glyph's ink starts inside the line (a label sized by its
            // line height must not clip it by more than the outline).
            EXPECT_GE(c->yoffset, -2) << file << " '" << ch << "'";
            EXPECT_LE(c->yoffset + c->height, font->getLineHeight() + 2) << file << " '" << ch << "'";
        }
    }
}

TEST_F(AssetsTest, SoundDataParticleAndShaderFilesAreOnTheSearchPaths) {
    FileUtils* files = FileUtils::getInstance();
    size_t soundBytes = 0;
    for (const char* name : {"BGM_Title.mp3", "BGM_InGame.mp3", "BGM_Result.mp3", "SE_Enter.mp3",
                             "SE_Jump2.mp3", "SE_Land2.mp3", "SE_Fall.mp3"}) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(files->getDataFromFile(name, bytes)) << name;
        ASSERT_GE(bytes.size(), 4u) << name;
        // An MPEG audio frame header (no ID3 tag is written).
        EXPECT_EQ(bytes[0], 0xFF) << name;
        EXPECT_EQ(bytes[1] & 0xE0, 0xE0) << name;
        soundBytes += bytes.size();
    }
    // 128 kbps stereo loops of 64 + 34 + 23 s and the effects.
    EXPECT_LT(soundBytes, 2200u * 1024) << "the whole sound set stays small";
    for (const char* name :
         {"Object.xml", "ending_particle.plist", "ending_particle.png", "gray.vsh", "gray.fsh", "Basic.ttf"})
        EXPECT_TRUE(files->isFileExist(name)) << name;
    EXPECT_NE(TTFont::getOrLoad("Basic.ttf"), nullptr);

    ParticleSystemQuad* snow = ParticleSystemQuad::create("ending_particle.plist");
    ASSERT_NE(snow, nullptr);
    EXPECT_NE(snow->getTexture(), nullptr);
    EXPECT_EQ(snow->getDuration(), ParticleSystemQuad::DURATION_INFINITY);
    EXPECT_GT(snow->getTotalParticles(), 0u);
}

}  // namespace
}  // namespace ke::test
