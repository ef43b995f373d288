#pragma once

#include <QList>
#include <QString>

namespace tikora {

// One node of a tree with check boxes.
struct TreeNode
{
    QString text;
    QString key;     // group nodes: "Node" and their position; people: none
    QString tag;     // people: their schedule number, three digits
    QString id;      // people: the person's ID as stored (the text holds ID,name)
    int parent = -1; // index of the group node; -1 at the root
    int children = 0;
    bool checked = false;
    bool expanded = false;
};

// The person tree (groups, each followed by its people) or the schedule tree
// (roots only) of the access-control window. Nodes are kept in the tree's
// order: index i is position i + 1. A node without children counts as a person.
class CheckTree final
{
  public:
    const QList<TreeNode>& nodes() const { return m_nodes; }
    qsizetype size() const { return m_nodes.size(); }
    const TreeNode& at(qsizetype index) const { return m_nodes.at(index); }
    bool isEmpty() const { return m_nodes.isEmpty(); }
    void clear() { m_nodes.clear(); }

    // A group node at the root, key "Node" and its position unless given.
    int addGroup(const QString& text, bool expanded = false, const QString& key = {});
    // A person under `group`: text ID,first last.
    int addPerson(int group, const QString& id, const QString& text, const QString& tag);
    // A root node without children (a schedule), key "Node" and a running count.
    int addRoot(const QString& text);

    // The operator set the node's check mark to `checked`: it goes on to the
    // node's own people. Returns how the total of checked people changes.
    int nodeChecked(int index, bool checked);
    // Sets one node's mark without passing it on (the program's own checks).
    void setChecked(int index, bool checked) { m_nodes[index].checked = checked; }
    void setAll(bool checked);

  private:
    QList<TreeNode> m_nodes;
    int m_roots = 0;
};

// The schedule number of a stored value, as tags and file lines carry it:
// three digits, "000" for none. A value that is no whole number from 0 to
// 999 is kept as it is (the upload refuses it).
QString scheduleTag(const QString& stored);

// Checks the schedules of the checked people (SelEmpSch): every schedule is
// unchecked first; then for each checked person whose tag is not "000", the
// first unchecked schedule node whose text begins with the tag is checked.
void SelEmpSch(const CheckTree& people, CheckTree& schedules);

} // namespace tikora
