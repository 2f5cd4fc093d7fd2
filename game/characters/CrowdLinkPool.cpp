// The crowd grouping's pools and their list surgery.
#include "game/characters/CrowdLinkPool.h"

#include <cstddef>

void CrowdLinkPool::Init() {
  // A repeated Init keeps the existing storage and only hands every taken record back, so the
  // arrays are filled once until Destroy empties them.
  if (IsInitialised()) {
    Clear();
    return;
  }
  m_links.assign(kLinkCapacity, CrowdLink());
  m_nodes.assign(kNodeCapacity, CrowdNode());
  m_members.assign(kMemberCapacity, CrowdMember());
  m_freeLinks.resize(kLinkCapacity);
  m_freeNodes.resize(kNodeCapacity);
  m_freeMembers.resize(kMemberCapacity);
  // The free stacks hold raw pointers into the record vectors, so those vectors must not grow or
  // move while the pool is in use.
  for (int32_t i = 0; i < kLinkCapacity; ++i) m_freeLinks[static_cast<std::size_t>(i)] = &m_links[static_cast<std::size_t>(i)];
  for (int32_t i = 0; i < kNodeCapacity; ++i) m_freeNodes[static_cast<std::size_t>(i)] = &m_nodes[static_cast<std::size_t>(i)];
  for (int32_t i = 0; i < kMemberCapacity; ++i)
    m_freeMembers[static_cast<std::size_t>(i)] = &m_members[static_cast<std::size_t>(i)];
  // Each top is the index of the highest free entry and -1 means exhausted. With 40 members it
  // starts at 39, so the first AddMember hands out m_members[39] and leaves 38.
  m_topLink = kLinkCapacity - 1;
  m_topNode = kNodeCapacity - 1;
  m_topMember = kMemberCapacity - 1;
  m_activeLinks = nullptr;
  m_activeMembers = nullptr;
}

void CrowdLinkPool::Destroy() {
  if (!IsInitialised()) return;
  Clear();
  m_links.clear();
  m_nodes.clear();
  m_members.clear();
  m_freeLinks.clear();
  m_freeNodes.clear();
  m_freeMembers.clear();
  m_topLink = m_topNode = m_topMember = -1;
}

CrowdMember* CrowdLinkPool::AddMember() {
  if (m_topMember < 0) return nullptr;
  CrowdMember* member = m_freeMembers[static_cast<std::size_t>(m_topMember--)];
  *member = CrowdMember();
  member->inUse = true;
  member->next = m_activeMembers;
  if (m_activeMembers) m_activeMembers->prev = member;
  m_activeMembers = member;
  return member;
}

// Clear passes unlist as false because it has already moved the list head past the member; other
// callers need true, or the active list would keep a pointer to a freed record.
void CrowdLinkPool::RemoveMember(CrowdMember* member, bool unlist) {
  if (!member || !member->inUse) return;
  if (unlist) {
    if (member->prev) member->prev->next = member->next;
    else if (m_activeMembers == member) m_activeMembers = member->next;
    if (member->next) member->next->prev = member->prev;
  }
  *member = CrowdMember();
  // The inUse test above keeps a second removal from pushing the same record twice, which would
  // later hand it out to two owners.
  m_freeMembers[static_cast<std::size_t>(++m_topMember)] = member;
}

CrowdNode* CrowdLinkPool::TakeNode() {
  if (m_topNode < 0) return nullptr;
  CrowdNode* node = m_freeNodes[static_cast<std::size_t>(m_topNode--)];
  *node = CrowdNode();
  return node;
}

void CrowdLinkPool::ReturnNode(CrowdNode* node) {
  *node = CrowdNode();
  m_freeNodes[static_cast<std::size_t>(++m_topNode)] = node;
}

void CrowdLinkPool::ReturnLink(CrowdLink* link) {
  // A link without a predecessor is the list head, so the head moves on. This must happen before
  // the reset below wipes next and prev.
  if (link->prev) link->prev->next = link->next;
  else if (m_activeLinks == link) m_activeLinks = link->next;
  if (link->next) link->next->prev = link->prev;
  *link = CrowdLink();
  m_freeLinks[static_cast<std::size_t>(++m_topLink)] = link;
}

void CrowdLinkPool::PushNode(CrowdMember* member, CrowdNode* node) {
  node->owner = member;
  node->next = member->nodes;
  // back holds the address of whichever pointer leads to the node, either the member's nodes field
  // or the previous node's next. That lets DropNode unhook a node without knowing its member.
  if (member->nodes) member->nodes->back = &node->next;
  node->back = &member->nodes;
  member->nodes = node;
}

void CrowdLinkPool::DropNode(CrowdNode* node) {
  if (node->back) *node->back = node->next;
  if (node->next) node->next->back = node->back;
}

CrowdLink* CrowdLinkPool::Link(CrowdMember* a, CrowdMember* b, float rest, float minimum, float maximum, float weight,
                               Character* characterA, Character* characterB, uint8_t flag) {
  if (m_topLink < 0) return nullptr;
  CrowdLink* link = m_freeLinks[static_cast<std::size_t>(m_topLink--)];
  *link = CrowdLink();
  link->inUse = true;
  link->next = m_activeLinks;
  if (m_activeLinks) m_activeLinks->prev = link;
  m_activeLinks = link;
  link->dist[0] = rest;
  link->dist[1] = minimum;
  link->dist[2] = maximum;
  for (int i = 0; i < 3; ++i) link->sq[i] = link->dist[i] * link->dist[i];
  link->weight = weight;
  link->a = characterA;
  link->b = characterB;
  link->flag = flag;
  CrowdNode* nodeA = a ? TakeNode() : nullptr;
  CrowdNode* nodeB = b ? TakeNode() : nullptr;
  // Running out of nodes undoes everything: a node already taken goes back, and the link leaves
  // the active list it was put on above. Neither member's list has been touched yet.
  if ((a && !nodeA) || (b && !nodeB)) {
    if (nodeA) ReturnNode(nodeA);
    if (nodeB) ReturnNode(nodeB);
    ReturnLink(link);
    return nullptr;
  }
  if (nodeA) {
    nodeA->link = link;
    nodeA->other = b;
    PushNode(a, nodeA);
  }
  if (nodeB) {
    nodeB->link = link;
    nodeB->other = a;
    PushNode(b, nodeB);
  }
  link->node = nodeA ? nodeA : nodeB;
  return link;
}

CrowdNode* CrowdLinkPool::Unlink(CrowdNode* node) {
  if (!node) return nullptr;
  // The successor is read now because ReturnNode resets the node, including its next pointer.
  CrowdNode* next = node->next;
  CrowdLink* link = node->link;
  // A link between two members has a second node on the other member's list, found by its link
  // pointer; with an anchor character there is no other member and nothing to search.
  if (node->other) {
    for (CrowdNode* partner = node->other->nodes; partner; partner = partner->next) {
      if (partner->link != link) continue;
      if (partner == next) next = partner->next;
      DropNode(partner);
      ReturnNode(partner);
      break;
    }
  }
  DropNode(node);
  ReturnNode(node);
  // The link goes back last, since the partner search above compares against its address.
  if (link) ReturnLink(link);
  return next;
}

void CrowdLinkPool::UnlinkAll(CrowdMember* member) {
  if (!member) return;
  while (member->nodes) Unlink(member->nodes);
}

void CrowdLinkPool::Clear() {
  while (m_activeMembers) {
    CrowdMember* member = m_activeMembers;
    UnlinkAll(member);
    // next must be read before RemoveMember resets the record.
    m_activeMembers = member->next;
    if (m_activeMembers) m_activeMembers->prev = nullptr;
    RemoveMember(member, false);
  }
  // Links without a member (none are made that way) would otherwise stay taken.
  while (m_activeLinks) ReturnLink(m_activeLinks);
}
