#pragma once
// How-to-play overlay opened from the title: a dimmed backdrop, the help
// pages side by side one window-width apart, arrows and page dots when there
// is more than one page. A tap on the backdrop closes it with a short fade,
// then the layer calls its close call-back and removes itself.
#include <functional>
#include <string>
#include <vector>

#include "Sprites/ModalLayer.h"
#include "base/Vector.h"

namespace ke {
class Menu;
class Ref;
class Sprite;
}  // namespace ke

class HelpLayer : public ModalLayer {
public:
    // The product's page list: one page.
    static const std::vector<std::string>& defaultPages();

    static HelpLayer* create(const std::function<void()>& closeCallback);
    // Same layer over another page list (the paging machinery needs two or more).
    static HelpLayer* createWithPages(const std::function<void()>& closeCallback,
                                      const std::vector<std::string>& pageFrames);

    void onEnter() override;
    void onExit() override;

    void moveRight(ke::Ref* sender);
    void moveLeft(ke::Ref* sender);
    // The sender's tag is the page index.
    void moveByNavigation(ke::Ref* sender);
    void moveHelpTo(int index);
    void closeHelp(ke::Ref* sender);

    int getCurrentPage() const { return currentPage; }
    int getPageCount() const { return pageCount; }
    const ke::Vector<ke::Sprite*>& getPages() const { return pages; }
    ke::Sprite* getPageMarker() const { return pageMarker; }
    ke::Menu* getPageDotsMenu() const { return pageDotsMenu; }

    std::string getClassName() const override { return "HelpLayer"; }

protected:
    HelpLayer() = default;
    ~HelpLayer() override = default;
    // Builds the layer over the product's page list.
    bool init() override;
    // False only when the modal base cannot be initialised.
    bool initWithPages(const std::vector<std::string>& pageFrames);

private:
    // Building, in this order: the backdrop button, the pages side by side, then with two or
    // more pages the arrows and the page dots with the current-page marker over the first dot.
    void addBackdrop(const ke::Vec2& middle, const ke::Vec2& bgScale);
    void addPages(const std::vector<std::string>& pageFrames, const ke::Vec2& middle, float pageScale);
    void addArrows(const ke::Rect& firstPage, const ke::Vec2& middle);
    void addPageDots(const ke::Rect& firstPage);
    void addPageMarker();

    std::function<void()> closeCallback;
    int currentPage = 0;
    int pageCount = 1;
    float moveDuration = 0.5f;  // seconds of one page move
    bool showPageDots = true;
    bool showArrows = true;
    ke::Vector<ke::Sprite*> pages;
    ke::Sprite* pageMarker = nullptr;
    ke::Menu* pageDotsMenu = nullptr;
};
