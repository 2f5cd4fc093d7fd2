// CrowdLinkPool: the fixed storage of the crowd grouping around the hero: members, the links
// between them (or to an anchor character) and the nodes that hang each link on its members'
// lists. Every record comes from a pool made once, so the grouping never allocates while the
// level runs; each pool is a stack, the record freed last is reused first.
#pragma once
#include <cstdint>
#include <vector>

class Character;
struct CrowdMember;
struct CrowdNode;

struct CrowdLink {
  float sq[3] = {};    // squares of rest, minimum, maximum
  float dist[3] = {};  // rest, minimum, maximum
  float weight = 0.0f;
  Character* a = nullptr;
  Character* b = nullptr;
  uint8_t flag = 1;  // 1 while free; afterwards the breakable flag
  CrowdLink* next = nullptr;
  CrowdLink* prev = nullptr;
  CrowdNode* node = nullptr;  // A's node, or B's without an A
  bool inUse = false;
};

struct CrowdNode {
  CrowdLink* link = nullptr;
  CrowdNode* next = nullptr;
  CrowdNode** back = nullptr;  // the pointer that points at this node
  CrowdMember* other = nullptr;
  CrowdMember* owner = nullptr;
};

struct CrowdMember {
  CrowdNode* nodes = nullptr;
  CrowdMember* next = nullptr;
  CrowdMember* prev = nullptr;
  bool inUse = false;
};

class CrowdLinkPool {
 public:
  static constexpr int32_t kLinkCapacity = 200;
  static constexpr int32_t kNodeCapacity = 400;
  static constexpr int32_t kMemberCapacity = 40;

  CrowdLinkPool() = default;
  ~CrowdLinkPool() { Destroy(); }
  CrowdLinkPool(const CrowdLinkPool&) = delete;
  CrowdLinkPool& operator=(const CrowdLinkPool&) = delete;

  void Init();
  void Destroy();
  bool IsInitialised() const { return !m_links.empty(); }

  // Null when every member is in use.
  CrowdMember* AddMember();
  // The member's links must be gone (UnlinkAll).
  void RemoveMember(CrowdMember* member, bool unlist);
  // Nothing happens when a link or a node cannot be had.
  CrowdLink* Link(CrowdMember* a, CrowdMember* b, float rest, float minimum, float maximum, float weight,
                  Character* characterA, Character* characterB, uint8_t flag);
  // Removes the node's link with both its nodes; returns the next node of the caller's list.
  CrowdNode* Unlink(CrowdNode* node);
  void UnlinkAll(CrowdMember* member);
  void Clear();

  CrowdLink* GetActiveLinks() const { return m_activeLinks; }
  CrowdMember* GetActiveMembers() const { return m_activeMembers; }
  int32_t GetFreeLinks() const { return m_topLink + 1; }
  int32_t GetFreeNodes() const { return m_topNode + 1; }
  int32_t GetFreeMembers() const { return m_topMember + 1; }

 private:
  CrowdNode* TakeNode();
  void ReturnNode(CrowdNode* node);
  void ReturnLink(CrowdLink* link);
  static void PushNode(CrowdMember* member, CrowdNode* node);
  static void DropNode(CrowdNode* node);

  std::vector<CrowdLink> m_links;
  std::vector<CrowdLink*> m_freeLinks;
  int32_t m_topLink = -1;
  CrowdLink* m_activeLinks = nullptr;
  std::vector<CrowdNode> m_nodes;
  std::vector<CrowdNode*> m_freeNodes;
  int32_t m_topNode = -1;
  std::vector<CrowdMember> m_members;
  std::vector<CrowdMember*> m_freeMembers;
  int32_t m_topMember = -1;
  CrowdMember* m_activeMembers = nullptr;
};
