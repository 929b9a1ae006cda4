#pragma once
// Menu items: the touch targets of a Menu. The menu calls selected() when a
// finger goes down on an item or slides back onto it, unselected() when it
// leaves or lifts, and activate() when it lifts on the item; subclasses
// override these three to animate. Items cascade their colour and opacity to
// their children (the images).
#include <functional>

#include "scene/Node.h"

namespace ke {

using ccMenuCallback = std::function<void(Ref*)>;
// A member function of a Ref subclass taking the sender.
using SEL_MenuHandler = void (Ref::*)(Ref*);
#define menu_selector(_SELECTOR) static_cast<ke::SEL_MenuHandler>(&_SELECTOR)

class MenuItem : public Node {
public:
    static MenuItem* create(const ccMenuCallback& callback = nullptr);
    bool init() override;
    virtual bool initWithCallback(const ccMenuCallback& callback);
    ~MenuItem() override;

    // Runs the callback with this item as sender, if the item is enabled.
    virtual void activate();
    virtual void selected();
    virtual void unselected();
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    bool isSelected() const { return _selected; }
    // The item's box in its parent's (the menu's) space.
    Rect rect() const;
    void setCallback(const ccMenuCallback& callback) { _callback = callback; }

protected:
    MenuItem();

    bool _enabled = true;
    bool _selected = false;
    ccMenuCallback _callback;
};

// An item drawn by up to three image nodes (children of the item, placed at
// its lower-left corner): the normal image, the one shown while selected and
// the one shown while disabled. A missing selected or disabled image leaves
// the normal image showing. Content size = the normal image's content size.
class MenuItemSprite : public MenuItem {
public:
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled = nullptr,
                                  const ccMenuCallback& callback = nullptr);
    static MenuItemSprite* create(Node* normal, Node* selected, const ccMenuCallback& callback);
    bool initWithNormalSprite(Node* normal, Node* selected, Node* disabled, const ccMenuCallback& callback);

    Node* getNormalImage() const { return _normalImage; }
    void setNormalImage(Node* image);
    Node* getSelectedImage() const { return _selectedImage; }
    void setSelectedImage(Node* image);
    Node* getDisabledImage() const { return _disabledImage; }
    void setDisabledImage(Node* image);

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    MenuItemSprite() = default;
    void replaceImage(Node*& slot, Node* image);
    void updateImagesVisibility();

    // Children of this item (owned through the child list).
    Node* _normalImage = nullptr;
    Node* _selectedImage = nullptr;
    Node* _disabledImage = nullptr;
};

// Cycles through sub-items; only the selected one is shown (as the only
// child) and its state follows the toggle's. activate() moves to the next
// sub-item before the callback runs, so the callback sees the new index.
class MenuItemToggle : public MenuItem {
public:
    // Items are nullptr-terminated.
    static MenuItemToggle* createWithCallback(const ccMenuCallback& callback, MenuItem* item, ...);
    static MenuItemToggle* createWithCallback(const ccMenuCallback& callback, const Vector<MenuItem*>& items);
    // The item's own one-argument form stays callable (a toggle with no sub-items yet).
    using MenuItem::initWithCallback;
    bool initWithCallback(const ccMenuCallback& callback, const Vector<MenuItem*>& items);

    void addSubItem(MenuItem* item);
    const Vector<MenuItem*>& getSubItems() const { return _subItems; }
    unsigned getSelectedIndex() const { return _selectedIndex; }
    // Out-of-range indexes are ignored.
    void setSelectedIndex(unsigned index);
    MenuItem* getSelectedItem() const;

    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    MenuItemToggle() = default;

    Vector<MenuItem*> _subItems;
    unsigned _selectedIndex = 0;
    MenuItem* _shown = nullptr;  // the sub-item currently a child
};

}  // namespace ke
