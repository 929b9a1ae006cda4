// A sprite without children is walked and drawn in one piece, apart from the
// walk every other node takes; its vertex colour is kept from one change of
// colour, opacity or blend to the next. Whatever the sprite's state, the quad
// must be the one the general walk (a sprite with a child) draws, to the bit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "assets/SpriteFrame.h"
#include "assets/Texture2D.h"
#include "core/Director.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "support/TestSupport.h"

namespace ke {
namespace {

using test::EngineTest;
using test::RecordingRenderer;

// Returns an autoreleased texture, so callers don't release it, and it stays valid only while the
// pool or another holder keeps it. Every texel is the same, which is enough here because the tests
// compare texture coordinates and not sampled colours.
Texture2D* sheet() {
    std::vector<uint8_t> rgba(64 * 32 * 4, 180);
    auto* t = new Texture2D();
    t->initWithRGBA(rgba.data(), 64, 32);
    t->autorelease();
    return t;
}

// Visits the scene directly instead of stepping the Director, so one renderer can draw either tree
// on demand. The batches are returned by value and survive the next call, which clears the
// renderer's own list.
std::vector<RecordingRenderer::Batch> drawn(RecordingRenderer& r, Scene* scene) {
    r.clearBatches();
    r.beginFrame(Color4F::BLACK);
    scene->visit(&r, AffineTransform::IDENTITY);
    r.endFrame();
    return r.batches();
}

// Comparing bytes allows no tolerance: even 0.0 and -0.0 count as different, so the two walks have
// to do their arithmetic alike.
bool sameBits(const Quad& a, const Quad& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class SpriteWalkTest : public EngineTest {};

TEST_F(SpriteWalkTest, AChildlessSpriteDrawsWhatTheGeneralWalkDraws) {
    Texture2D* texture = sheet();
    struct Case {
        const char* name;
        // Runs once for each of the two trees, so it must make the same changes every time.
        std::function<void(Node* parent, Sprite* sprite)> set;
    };
    const std::vector<Case> cases = {
        {"as made", [](Node*, Sprite*) {}},
        {"moved", [](Node*, Sprite* s) { s->setPosition(Vec2(17.25f, -3.5f)); }},
        {"turned", [](Node*, Sprite* s) { s->setRotation(30); }},
        {"turned far and back", [](Node*, Sprite* s) { s->setRotation(-1234.5f); }},
        {"a quarter turn", [](Node*, Sprite* s) { s->setRotation(90); }},
        {"scaled unevenly and mirrored", [](Node*, Sprite* s) { s->setScale(-0.75f, 2.5f); }},
        {"anchored off centre",
         [](Node*, Sprite* s) {
             s->setAnchorPoint(Vec2(0.1f, 0.9f));
             s->setRotation(47.5f);
         }},
        {"anchor ignored",
         [](Node*, Sprite* s) {
             s->setIgnoreAnchorPointForPosition(true);
             s->setRotation(-12);
         }},
        {"flipped both ways",
         [](Node*, Sprite* s) {
             // Flipping may only swap texture coordinates. This case also goes through the corner
             // check below, which expects the top-left vertex to stay at the top left of the
             // content box.
             s->setFlippedX(true);
             s->setFlippedY(true);
             s->setRotation(200);
         }},
        {"trimmed and turned in the sheet",
         [](Node*, Sprite* s) {
             // The 10 x 20 pixel picture lies turned in the sheet, covering 20 x 10 pixels from
             // (8, 4). The original of 26 x 30 pixels makes the content box larger than the quad.
             s->setSpriteFrame(SpriteFrame::createWithTexture(s->getTexture(), Rect(8, 4, 10, 20), true,
                                                              Vec2(1.5f, -2), Size(26, 30)));
             s->setRotation(15);
         }},
        {"half opacity, premultiplied", [](Node*, Sprite* s) { s->setOpacity(128); }},
        {"half opacity, then straight alpha",
         [](Node*, Sprite* s) {
             // The blend changes last, so a vertex colour already scaled by opacity for the
             // premultiplied blend must not be kept.
             s->setOpacity(100);
             s->setColor(Color3B(250, 20, 90));
             s->setBlendFunc(BlendFunc::ALPHA_NON_PREMULTIPLIED);
         }},
        {"straight alpha, then back to premultiplied",
         [](Node*, Sprite* s) {
             s->setBlendFunc(BlendFunc::ALPHA_NON_PREMULTIPLIED);
             s->setOpacity(77);
             s->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);
         }},
        {"faded and tinted by a cascading parent after it was added",
         [](Node* p, Sprite* s) {
             // The parent's settings change while the sprite is already attached, so they have to
             // reach its vertex colour from above: red becomes 200 * 128 / 255, about 100, before
             // opacity is applied.
             s->setColor(Color3B(200, 100, 50));
             p->setCascadeOpacityEnabled(true);
             p->setCascadeColorEnabled(true);
             p->setOpacity(90);
             p->setColor(Color3B(128, 255, 64));
         }},
        {"additive at zero opacity",
         [](Node*, Sprite* s) {
             // Zero opacity drops the sprite under this blend too; the test expects no quad from
             // it.
             s->setBlendFunc(BlendFunc{1, 1});
             s->setOpacity(0);
         }},
        {"under a turned, scaled, moved parent",
         [](Node* p, Sprite* s) {
             // Uneven, mirrored scaling above a turned child shears the quad, so a walk that
             // combined angles and scales separately instead of multiplying matrices would show up
             // here.
             p->setPosition(Vec2(40, 60));
             p->setRotation(-33);
             p->setScale(1.25f, -0.5f);
             s->setRotation(71);
             s->setPosition(Vec2(-9, 4));
         }},
        {"under a parent that only moves",
         [](Node* p, Sprite* s) {
             p->setPosition(Vec2(-300.5f, 12));
             s->setRotation(359.75f);
         }},
        {"partly off screen, turned",
         [](Node*, Sprite* s) {
             s->setPosition(Vec2(-4, 470));
             s->setRotation(10);
         }},
        {"off screen", [](Node*, Sprite* s) { s->setPosition(Vec2(-100, 70)); }},
        {"invisible", [](Node*, Sprite* s) { s->setVisible(false); }},
    };
    RecordingRenderer r;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two equal trees; the second sprite has an invisible child, which draws nothing but
        // sends its parent down the general walk. A plain sprite drawn first opens a batch, so
        // that the sprite under test can join it.
        Sprite* sprites[2];
        Scene* scenes[2];
        Size firstSize;
        for (int k = 0; k < 2; ++k) {
            scenes[k] = Scene::create();
            Sprite* first =
                Sprite::createWithSpriteFrame(SpriteFrame::createWithTexture(texture, Rect(0, 0, 32, 32)));
            // This sprite shares the texture, so the tested one can join its batch while their
            // blend functions match; cases that change the blend start a second batch.
            first->setPosition(Vec2(200, 300));
            firstSize = first->getContentSize();
            scenes[k]->addChild(first);
            Node* parent = Node::create();
            scenes[k]->addChild(parent);
            sprites[k] =
                Sprite::createWithSpriteFrame(SpriteFrame::createWithTexture(texture, Rect(0, 0, 32, 32)));
            sprites[k]->setPosition(Vec2(50, 70));
            // The sprite is attached before the case's changes run, so each of them acts on a node
            // already in a tree.
            parent->addChild(sprites[k]);
            if (k == 1) {
                Node* hidden = Node::create();
                hidden->setVisible(false);
                sprites[k]->addChild(hidden);
            }
            c.set(parent, sprites[k]);
        }
        // Drawn twice: the second frame uses the cached transforms.
        for (int frame = 0; frame < 2; ++frame) {
            const auto fast = drawn(r, scenes[0]);
            // The stats are copied because the next drawn() replaces them; the reference taken for
            // the general walk is fine, as nothing is drawn while it is in use.
            const RendererStats fastStats = r.getLastFrameStats();
            const auto general = drawn(r, scenes[1]);
            const RendererStats& generalStats = r.getLastFrameStats();
            EXPECT_EQ(fastStats.drawCalls, generalStats.drawCalls);
            EXPECT_EQ(fastStats.blendedPixels, generalStats.blendedPixels);
            EXPECT_EQ(fastStats.opaquePixels, generalStats.opaquePixels);
            // The loops index both lists by the first one's size, so unequal sizes must end the
            // test here.
            ASSERT_EQ(fast.size(), general.size());
            for (size_t i = 0; i < fast.size(); ++i) {
                EXPECT_EQ(fast[i].texture, general[i].texture);
                EXPECT_EQ(fast[i].blend, general[i].blend);
                ASSERT_EQ(fast[i].quads.size(), general[i].quads.size());
                for (size_t q = 0; q < fast[i].quads.size(); ++q)
                    EXPECT_TRUE(sameBits(fast[i].quads[q], general[i].quads[q])) << "quad " << q;
            }
            // Special cases are picked by name here and below, so renaming a case means changing
            // these comparisons as well.
            const bool drawsNothing =
                std::strcmp(c.name, "invisible") == 0 || std::strcmp(c.name, "additive at zero opacity") == 0;
            // Quads are gathered across batches because a changed blend splits them. The tested
            // sprite comes after the first one in the tree, so its quad is the last.
            std::vector<Quad> quads;
            for (const RecordingRenderer::Batch& batch : fast)
                quads.insert(quads.end(), batch.quads.begin(), batch.quads.end());
            // Two quads are expected even for the sprite off the screen: it is still submitted and
            // merely adds nothing to the covered pixels.
            ASSERT_EQ(quads.size(), drawsNothing ? 1u : 2u);
            // Both walks could agree on a wrong corner: each one is where the node-to-world
            // transform puts its corner of the content box (the frame fills it but when trimmed).
            if (!drawsNothing && std::strcmp(c.name, "trimmed and turned in the sheet") != 0) {
                const AffineTransform t = sprites[0]->getNodeToWorldTransform();
                const Size size = sprites[0]->getContentSize();
                const Quad& q = quads.back();
                // Local y points up, so the top-left vertex belongs to (0, height). For the 32 x
                // 32 pixel frame the box is 16 x 16 points.
                const std::pair<const V3F_C4B_T2F*, Vec2> corners[] = {{&q.tl, Vec2(0, size.height)},
                                                                       {&q.bl, Vec2(0, 0)},
                                                                       {&q.tr, Vec2(size.width, size.height)},
                                                                       {&q.br, Vec2(size.width, 0)}};
                for (const auto& [drawnCorner, local] : corners) {
                    const Vec2 want = t.apply(local);
                    // The expected point comes from a separately computed transform, so a small
                    // tolerance is allowed here, unlike between the two walks.
                    EXPECT_NEAR(drawnCorner->x, want.x, 1e-3f);
                    EXPECT_NEAR(drawnCorner->y, want.y, 1e-3f);
                }
            }
            // Part of a quad off the screen does not count as covered.
            const Director* director = Director::getInstance();
            // Pixels per point along one axis. An area scales with its square, so the first sprite
            // covers 16 * 16 * density * density pixels.
            const double density = director->getWinSizeInPixels().width / director->getWinSize().width;
            const double firstPixels = firstSize.width * firstSize.height * density * density;
            if (std::strcmp(c.name, "off screen") == 0) {
                EXPECT_EQ(fastStats.blendedPixels, firstPixels);
            }
            if (std::strcmp(c.name, "partly off screen, turned") == 0) {
                // Both sprites have the same area, so fully visible they would cover twice
                // firstPixels. The bounds mean that some of the turned sprite is counted, but less
                // than three quarters of it.
                EXPECT_GT(fastStats.blendedPixels, firstPixels);
                EXPECT_LT(fastStats.blendedPixels, firstPixels * 1.75);
            }
        }
    }
}

TEST_F(SpriteWalkTest, TheVertexColourFollowsItsSources) {
    Texture2D* texture = sheet();
    RecordingRenderer r;
    Scene* scene = Scene::create();
    Node* parent = Node::create();
    scene->addChild(parent);
    Sprite* s = Sprite::createWithTexture(texture);
    parent->addChild(s);
    // Each call draws a frame, so the sprite has a vertex colour kept from the previous state when
    // the next setter runs. A setter that failed to refresh it would show the old numbers.
    auto colour = [&] {
        const auto batches = drawn(r, scene);
        EXPECT_EQ(batches.size(), 1u);
        // A failed EXPECT_EQ does not stop the lambda, so an empty list must be handled before
        // indexing.
        if (batches.empty()) return std::vector<int>{};
        const V3F_C4B_T2F& v = batches[0].quads[0].br;
        return std::vector<int>{v.r, v.g, v.b, v.a};
    };
    EXPECT_EQ(colour(), (std::vector<int>{255, 255, 255, 255}));
    s->setColor(Color3B(100, 200, 50));
    EXPECT_EQ(colour(), (std::vector<int>{100, 200, 50, 255}));
    s->setOpacity(51);  // premultiplied: the colour scales by 51/255
    // 100, 200 and 50 times 51 / 255, a fifth, give 20, 40 and 10.
    EXPECT_EQ(colour(), (std::vector<int>{20, 40, 10, 51}));
    s->setBlendFunc(BlendFunc::ALPHA_NON_PREMULTIPLIED);
    // With straight alpha the colour returns to its full values and only alpha carries the
    // opacity.
    EXPECT_EQ(colour(), (std::vector<int>{100, 200, 50, 51}));
    s->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);
    s->setOpacity(255);
    parent->setCascadeOpacityEnabled(true);
    parent->setOpacity(102);
    // The sprite's own opacity is full, so the result comes from the parent alone: alpha is 102
    // and the colour scales by 102 / 255, giving 40, 80 and 20.
    EXPECT_EQ(colour(), (std::vector<int>{40, 80, 20, 102}));
}

}  // namespace
}  // namespace ke
