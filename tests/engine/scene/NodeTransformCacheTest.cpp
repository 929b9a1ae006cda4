// The node-to-parent transform is cached between changes: every way of
// changing a node's geometry must make it anew, and what a sprite draws must
// follow its parents, whatever was cached before.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "actions/ActionInstant.h"
#include "actions/ActionInterval.h"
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

// Compares with exact equality, not with a tolerance. Both sides are meant to come from the same
// calls with the same numbers, so the arithmetic gives identical floats, and even a last-digit
// difference shows that one of them was worked out from other values.
void expectSame(const AffineTransform& got, const AffineTransform& want) {
    EXPECT_EQ(got.a, want.a);
    EXPECT_EQ(got.b, want.b);
    EXPECT_EQ(got.c, want.c);
    EXPECT_EQ(got.d, want.d);
    EXPECT_EQ(got.tx, want.tx);
    EXPECT_EQ(got.ty, want.ty);
}

// The texture is autoreleased, so a caller that steps frames must retain it first. The buffer
// holds four bytes for each of the 64 x 64 pixels.
Texture2D* texture64() {
    std::vector<uint8_t> rgba(64 * 64 * 4, 200);
    auto* t = new Texture2D();
    t->initWithRGBA(rgba.data(), 64, 64);
    t->autorelease();
    return t;
}

// A node in a state where every field matters: moved, scaled, turned, anchored.
void shape(Node* n) {
    n->setContentSize(Size(30, 20));
    n->setAnchorPoint(Vec2(0.25f, 0.75f));
    n->setPosition(Vec2(11, -7));
    // The uneven scale together with the turn below gives a, b, c and d four different values, so
    // a stale or swapped matrix entry cannot pass by chance.
    n->setScale(1.5f, 0.5f);
    n->setRotation(30);
}

class NodeTransformCacheTest : public EngineTest {};

TEST_F(NodeTransformCacheTest, EveryGeometryChangeMakesTheTransformAnew) {
    Texture2D* texture = texture64();
    texture->retain();  // past the frames each case steps
    struct Case {
        const char* name;
        std::function<void(Node*)> change;
    };
    // One row for each way of changing geometry; a new setter or action that touches the transform
    // needs its own row. The change runs on two nodes, so it must depend on nothing but its
    // argument. The casts to Sprite hold because the loop below creates sprites.
    const std::vector<Case> cases = {
        {"setPosition", [](Node* n) { n->setPosition(Vec2(40, 50)); }},
        {"setPositionX", [](Node* n) { n->setPositionX(-3); }},
        {"setPositionY", [](Node* n) { n->setPositionY(8); }},
        {"setAnchorPoint", [](Node* n) { n->setAnchorPoint(Vec2(1, 0)); }},
        {"setIgnoreAnchorPointForPosition", [](Node* n) { n->setIgnoreAnchorPointForPosition(true); }},
        {"setContentSize", [](Node* n) { n->setContentSize(Size(7, 90)); }},
        {"setScale", [](Node* n) { n->setScale(3); }},
        {"setScale(x, y)", [](Node* n) { n->setScale(-1, 2); }},
        {"setScaleX", [](Node* n) { n->setScaleX(0.25f); }},
        {"setScaleY", [](Node* n) { n->setScaleY(4); }},
        {"setRotation", [](Node* n) { n->setRotation(-75); }},
        {"setRotation to 0", [](Node* n) { n->setRotation(0); }},
        {"Place", [](Node* n) { n->runAction(Place::create(Vec2(2, 3))); }},
        {"MoveBy", [](Node* n) { n->runAction(MoveBy::create(0.1f, Vec2(20, -10))); }},
        {"RotateBy", [](Node* n) { n->runAction(RotateBy::create(0.1f, 45)); }},
        {"ScaleTo", [](Node* n) { n->runAction(ScaleTo::create(0.1f, 2)); }},
        // A sprite's content size follows its frame, and its init re-anchors it.
        {"Sprite::setTextureRect",
         [](Node* n) { static_cast<Sprite*>(n)->setTextureRect(Rect(0, 0, 10, 4), false, Size(12, 40)); }},
        {"Sprite::setSpriteFrame",
         [texture](Node* n) {
             static_cast<Sprite*>(n)->setSpriteFrame(
                 SpriteFrame::createWithTexture(texture, Rect(0, 0, 16, 8)));
         }},
        {"Sprite::setTexture", [texture](Node* n) { static_cast<Sprite*>(n)->setTexture(texture); }},
        {"Sprite::initWithTexture",
         [texture](Node* n) { static_cast<Sprite*>(n)->initWithTexture(texture, Rect(0, 0, 8, 8)); }},
    };
    // The two sprites get the same shape and the same change. They differ in one thing: the
    // transform of the first is read before the change and so is already cached. If the change
    // forgets to drop that cache, the first keeps its old matrix while the second shows the new
    // one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene* scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        Sprite* cached = Sprite::create();
        Sprite* fresh = Sprite::create();
        scene->addChild(cached);
        scene->addChild(fresh);
        shape(cached);
        shape(fresh);
        // The result is thrown away on purpose: the call is there to fill the cache, and without
        // it both sprites would take the same path and the case would prove nothing.
        cached->getNodeToParentTransform();  // made and kept
        c.change(cached);
        c.change(fresh);
        step(3);  // actions take their steps
        const AffineTransform want = fresh->getNodeToParentTransform();
        expectSame(cached->getNodeToParentTransform(), want);
        restartFixture();
    }
    // Balances the retain at the top; the lambdas in the table hold a bare pointer, so this may
    // come only after the last case has run.
    texture->release();
}

// The corners a sprite submits, in world points.
std::vector<float> cornersOf(RecordingRenderer& r, Scene* scene) {
    // Drops the quads of the previous call, so the result belongs to this scene alone. Starting
    // the visit from the identity makes the scene's own space the world space.
    r.clearBatches();
    r.beginFrame(Color4F::BLACK);
    scene->visit(&r, AffineTransform::IDENTITY);
    r.endFrame();
    std::vector<float> xy;
    // Gives eight floats per quad in a fixed corner order. Comparing two such vectors therefore
    // checks the number of quads as well as their places.
    for (const Quad& q : r.allQuads())
        for (const V3F_C4B_T2F* c : {&q.tl, &q.bl, &q.tr, &q.br}) {
            xy.push_back(c->x);
            xy.push_back(c->y);
        }
    return xy;
}

// Keeps one tree alive and draws it after each change, so it goes into each comparison with
// whatever the earlier draws left cached. The expected corners come from a second tree built at
// that moment with the same values.
TEST_F(NodeTransformCacheTest, ASpriteFollowsItsParentsAndANewParent) {
    Texture2D* texture = texture64();
    RecordingRenderer r;
    // One tree drawn every step (its transforms cached), one built anew each time.
    Scene* scene = Scene::create();
    Node* outer = Node::create();
    Node* inner = Node::create();
    Node* other = Node::create();
    Sprite* sprite = Sprite::createWithTexture(texture);
    scene->addChild(outer);
    scene->addChild(other);
    outer->addChild(inner);
    inner->addChild(sprite);
    shape(outer);
    shape(inner);
    // The second parent is placed and turned unlike the first pair, so a sprite still drawn with
    // its old parent's transform would land elsewhere.
    other->setPosition(Vec2(100, 100));
    other->setRotation(90);
    sprite->setPosition(Vec2(5, 5));

    // Builds the twin tree from the live nodes' current values. After shape() it copies just what
    // this test varies: the outer position, the inner rotation, and the placing of the other
    // parent and the sprite. A step that changes anything else, such as a scale, must be copied
    // here too, or the twin will differ for the wrong reason.
    auto expectLikeFresh = [&](const char* what, bool inOther) {
        SCOPED_TRACE(what);
        Scene* s = Scene::create();
        Node* o = Node::create();
        Node* i = Node::create();
        Node* p = Node::create();
        Sprite* sp = Sprite::createWithTexture(texture);
        s->addChild(o);
        o->addChild(i);
        s->addChild(p);
        shape(o);
        shape(i);
        o->setPosition(outer->getPosition());
        i->setRotation(inner->getRotation());
        p->setPosition(other->getPosition());
        p->setRotation(other->getRotation());
        (inOther ? p : i)->addChild(sp);
        sp->setPosition(sprite->getPosition());
        // The two calls share one renderer and may run in either order; each clears it first and
        // returns its own vector, so neither disturbs the other.
        EXPECT_EQ(cornersOf(r, scene), cornersOf(r, s));
    };
    expectLikeFresh("first frame", false);
    // Neither the inner node nor the sprite is touched here, so their own transforms stay valid;
    // the change has to reach the sprite through its grandparent.
    outer->setPosition(Vec2(60, 70));
    expectLikeFresh("grandparent moved", false);
    inner->setRotation(-20);
    expectLikeFresh("parent turned", false);
    // Holds the sprite over the gap between the two parents: removal drops the old parent's
    // reference, and the new parent has not taken one yet. The release after addChild gives back
    // this extra hold. The sprite's own position stays (5, 5), now measured in another space.
    sprite->retain();
    sprite->removeFromParent();
    other->addChild(sprite);
    sprite->release();
    expectLikeFresh("moved to another parent", true);
}

// A node whose draw moves another node: the walk makes the children's transforms before it
// draws them, and a child moved meanwhile must still be drawn where it now is.
class MovingNode : public Node {
public:
    // Keeps a bare pointer to the moved node and takes no reference, so that node must outlive
    // every draw of this one. In the test below the same scene holds both.
    static MovingNode* create(Node* moved, Vec2 to) {
        auto* n = new MovingNode();
        n->_moved = moved;
        n->_to = to;
        n->autorelease();
        return n;
    }
    // The position is the same after each draw, but the turn adds up: after n draws the node
    // stands 15 * n degrees beyond where it began. Each frame thus changes the transform again,
    // even when the position no longer does.
    void draw(Renderer*, const AffineTransform&) override {
        _moved->setPosition(_to);
        _moved->setRotation(_moved->getRotation() + 15);
    }

private:
    Node* _moved = nullptr;
    Vec2 _to;
};

TEST_F(NodeTransformCacheTest, AChildMovedByAnEarlierSiblingsDrawIsDrawnWhereItNowIs) {
    Texture2D* texture = texture64();
    RecordingRenderer r;
    // Runs with and without a child, because a sprite with children has more to visit than a
    // childless one, and both must pick up the late move.
    for (bool withChild : {false, true}) {
        SCOPED_TRACE(withChild ? "the sprite has a child" : "a childless sprite");
        Scene* scene = Scene::create();
        Sprite* sprite = Sprite::createWithTexture(texture);
        sprite->setPosition(Vec2(30, 40));
        sprite->setRotation(20);
        if (withChild) sprite->addChild(Node::create());
        // The mover is added before the sprite, so it is drawn first and its change falls between
        // the start of the walk and the sprite's own draw. The other way round, the sprite would
        // show the move one frame late.
        scene->addChild(MovingNode::create(sprite, Vec2(90, 120)));
        scene->addChild(sprite);

        Scene* placed = Scene::create();
        Sprite* there = Sprite::createWithTexture(texture);
        there->setPosition(Vec2(90, 120));
        placed->addChild(there);
        // The first frame of a sprite takes a longer way; the next ones find what it kept.
        for (int frame = 1; frame <= 3; ++frame) {
            const std::vector<float> got = cornersOf(r, scene);
            // The sprite starts at 20 degrees and the mover turns it once per visit before it is
            // drawn, so frames 1, 2 and 3 must show 35, 50 and 65 degrees.
            there->setRotation(20.0f + 15.0f * float(frame));
            EXPECT_EQ(got, cornersOf(r, placed)) << "frame " << frame;
        }
    }
}

}  // namespace
}  // namespace ke
