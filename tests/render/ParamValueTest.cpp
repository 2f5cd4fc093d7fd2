// ParamValue typing, copying, tolerant equality and hashing; ParameterBlock tables.
#include <gtest/gtest.h>

#include <cstring>

#include "render/ParamValue.h"
#include "render/gles2/GLES2ParameterBlock.h"

namespace {

// Pins down how a ParamValue stores, copies, compares and hashes its content, and how a parameter
// block files such values under names. SetType must come before a value is written, since it
// provides the storage that Data() points to, and Vec3 does both for the tests. Comparison and
// hashing depend on the type: vectors are compared with a tolerance, floats exactly and matrices
// bit by bit. The block tests build on the same copying, because a block keeps its own copy of
// what it is given.
ParamValue Vec3(float x, float y, float z) {
  ParamValue v;
  v.SetType(kParamVec3);
  v.Data()[0] = x;
  v.Data()[1] = y;
  v.Data()[2] = z;
  return v;
}

TEST(ParamValueTest, SetTypeGivesStorageAndInitialContent) {
  struct Case {
    uint16_t code;
    uint16_t bytes;
    bool storage;
  };
  // Int and float values have no separate storage, so Data() is null for them although their byte
  // size is 4.
  const Case cases[] = {{kParamInt, 4, false},   {kParamFloat, 4, false}, {kParamMatrix, 64, true},
                        {kParamVec2, 8, true},   {kParamVec3, 12, true},  {kParamVec4, 16, true},
                        {kParam3Vec4, 48, true}, {kParam2Vec3, 24, true}};
  for (const Case& c : cases) {
    ParamValue v;
    v.SetType(c.code);
    EXPECT_EQ(v.type, c.code);
    EXPECT_EQ(v.byteSize, c.bytes) << c.code;
    EXPECT_EQ(v.Data() != nullptr, c.storage) << c.code;
    for (int i = 0; i < v.FloatCount(); ++i) {
      // Elements 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix, so a new matrix is the
      // identity.
      float expected = (c.code == kParamMatrix && i % 5 == 0) ? 1.0f : 0.0f;
      EXPECT_EQ(v.Data()[i], expected) << "code " << c.code << " element " << i;
    }
  }
  ParamValue m;
  m.SetType(kParamMatrix);
  float* storage = m.Data();
  m.Data()[3] = 7.0f;
  m.SetType(kParamMatrix);  // the current type: nothing happens
  EXPECT_EQ(m.Data(), storage);
  EXPECT_EQ(m.Data()[3], 7.0f);
  ParamValue unknown;
  // An unknown code is still recorded as the type, but it gets no bytes.
  unknown.SetType(9);
  EXPECT_EQ(unknown.type, 9);
  EXPECT_EQ(unknown.byteSize, 0);
}

TEST(ParamValueTest, AssignCopiesIntoOwnStorageAndCountsVersions) {
  ParamValue source;
  source.SetType(kParamMatrix);
  for (int i = 0; i < 16; ++i) source.Data()[i] = static_cast<float>(i);
  source.semantic = 5;
  source.isAuto = 1;
  ParamValue copy;
  copy.Assign(source);
  EXPECT_EQ(copy.type, kParamMatrix);
  EXPECT_NE(copy.Data(), source.Data());
  // The version counts assignments, not changes of content: the repeated Assign below brings it to
  // 3 although the second copy is identical.
  EXPECT_EQ(copy.version, 1);
  EXPECT_EQ(copy.semantic, 5u);
  EXPECT_EQ(copy.isAuto, 1);
  source.Data()[4] = 99.0f;
  EXPECT_EQ(copy.Data()[4], 4.0f);
  copy.Assign(source);
  copy.Assign(source);
  EXPECT_EQ(copy.version, 3);
  EXPECT_EQ(copy.Data()[4], 99.0f);

  ParamValue untyped;
  ParamValue target;
  target.Assign(untyped);
  EXPECT_EQ(target.version, 0) << "nothing copied from an untyped value";
}

TEST(ParamValueTest, EqualsUsesTheTypeOfThisValue) {
  ParamValue a = Vec3(1, 2, 3);
  // The vector tolerance lies between the two differences tried here, 0.00004 and 0.0001.
  ParamValue close = Vec3(1, 2.00004f, 3);
  ParamValue far = Vec3(1, 2.0001f, 3);
  EXPECT_TRUE(a.Equals(close));
  EXPECT_FALSE(a.Equals(far));

  ParamValue m1, m2;
  m1.SetType(kParamMatrix);
  m2.SetType(kParamMatrix);
  m2.Data()[1] = -0.0f;  // equal as a number, not bit for bit
  EXPECT_FALSE(m1.Equals(m2));
  m2.Data()[1] = 0.0f;
  EXPECT_TRUE(m1.Equals(m2));

  ParamValue i1, i2, f1, f2, untyped;
  i1.SetType(kParamInt);
  i2.SetType(kParamInt);
  i1.SetInt(3);
  i2.SetInt(4);
  EXPECT_FALSE(i1.Equals(i2));
  f1.SetType(kParamFloat);
  f2.SetType(kParamFloat);
  f1.SetFloat(1.0f);
  // This difference of 0.00001 would pass as equal inside a vector.
  f2.SetFloat(1.00001f);
  EXPECT_FALSE(f1.Equals(f2)) << "floats compare exactly";
  EXPECT_TRUE(untyped.Equals(a)) << "an untyped value equals anything";
  // The comparison is not symmetric: the type of the left value decides, so swapping the operands
  // changes the answer.
  EXPECT_FALSE(a.Equals(untyped)) << "missing storage on the other side";
}

TEST(ParamValueTest, HashFollowsValuesAndVectorLengths) {
  ParamValue a = Vec3(1, 2, 3), b = Vec3(1, 2, 3), c = Vec3(3, 2, 1), d = Vec3(1, 2, 4);
  EXPECT_EQ(a.Hash(), b.Hash());
  // Both have squared length 1 + 4 + 9 = 14, while d has 21. An equal hash therefore does not
  // prove equal vectors; Equals has to decide.
  EXPECT_EQ(a.Hash(), c.Hash()) << "vectors hash by squared length";
  EXPECT_NE(a.Hash(), d.Hash());
  ParamValue i1, i2;
  i1.SetType(kParamInt);
  i2.SetType(kParamInt);
  i1.SetInt(1);
  i2.SetInt(2);
  EXPECT_NE(i1.Hash(), i2.Hash());
  ParamValue m1, m2;
  m1.SetType(kParamMatrix);
  m2.SetType(kParamMatrix);
  EXPECT_EQ(m1.Hash(), m2.Hash());
  m2.Data()[12] = 5.0f;
  EXPECT_NE(m1.Hash(), m2.Hash());
  ParamValue untyped;
  EXPECT_EQ(untyped.Hash(), 0u);
}

TEST(ParamValueTest, DestroyKeepsFlagsAndVersion) {
  ParamValue values[2];
  values[0].SetType(kParamVec4);
  values[0].isAuto = 1;
  values[0].hasSlot = 1;
  values[0].slot = 3;
  values[0].semantic = 9;
  values[1].Assign(values[0]);
  // The second pointer is one past the last value. Type, size, slot and semantic are cleared;
  // isAuto, hasSlot and version survive.
  DestroyParamValues(values, values + 2);
  for (const ParamValue& v : values) {
    EXPECT_EQ(v.type, kParamUntyped);
    EXPECT_EQ(v.byteSize, 0);
    EXPECT_EQ(v.slot, 0);
    EXPECT_EQ(v.semantic, 0u);
    EXPECT_EQ(v.isAuto, 1);
    EXPECT_EQ(v.hasSlot, 1);
  }
  EXPECT_EQ(values[1].version, 1);
}

TEST(ParameterBlockTest, ALaterNameShadowsTheEarlierRecord) {
  GLES2ParameterBlock block;
  ParamValue one, two;
  one.SetType(kParamInt);
  one.SetInt(1);
  two.SetType(kParamInt);
  two.SetInt(2);
  ParamValue* stored = block.AddUniform("tint", one);
  EXPECT_EQ(stored->GetInt(), 1);
  block.AddUniform("TINT", two);
  ASSERT_EQ(block.UniformCount(), 2);
  // Names ignore case and the latest record wins, so the index is 1. Records are appended, which
  // keeps earlier indices valid.
  EXPECT_EQ(block.FindUniform("Tint"), 1);
  EXPECT_EQ(block.m_uniforms[0].GetInt(), 1) << "the shadowed record stays in the list";
  EXPECT_EQ(block.FindUniform("other"), -1);

  AttributeBinding a;
  a.location = 7;  // without hasLocation the location is not copied
  a.source = 4;
  block.AddAttribute("inPos", a);
  EXPECT_EQ(block.m_attributes[0].location, 0);
  EXPECT_EQ(block.m_attributes[0].source, 4);
  a.hasLocation = 1;
  block.AddAttribute("inPos", a);
  EXPECT_EQ(block.m_attributes[1].location, 7);
  EXPECT_EQ(block.FindAttribute("inpos"), 1);

  SamplerBinding s;
  // hasLocation is not set, so the location stays 0, while autoId is copied in full, beyond 16
  // bits.
  s.location = 3;
  s.autoId = 0x10002;
  s.isAuto = 1;
  block.AddSampler("tex", s);
  EXPECT_EQ(block.m_samplers[0].location, 0);
  EXPECT_EQ(block.m_samplers[0].autoId, 0x10002);
}

TEST(ParameterBlockTest, CopyFromAppendsUnderTheSameNames) {
  GLES2ParameterBlock source;
  ParamValue v = Vec3(1, 2, 3);
  source.AddUniform("a", v);
  source.AddUniform("b", v);
  source.AddAttribute("pos", AttributeBinding{});
  source.AddSampler("tex", SamplerBinding{});

  GLES2ParameterBlock empty;
  empty.CopyFrom(source);
  ASSERT_EQ(empty.UniformCount(), 2);
  EXPECT_EQ(empty.m_uniformNames[1], InternedString("b"));
  EXPECT_TRUE(empty.m_uniforms[0].Equals(source.m_uniforms[0]));
  // The copy has storage of its own, so later writes to one block do not show in the other.
  EXPECT_NE(empty.m_uniforms[0].Data(), source.m_uniforms[0].Data());
  EXPECT_EQ(empty.AttributeCount(), 1);
  EXPECT_EQ(empty.SamplerCount(), 1);

  GLES2ParameterBlock full;
  full.AddUniform("a", v);
  full.CopyFrom(source);
  EXPECT_EQ(full.UniformCount(), 3);
  // The list is now a, a, b, and the later a hides the one added first.
  EXPECT_EQ(full.FindUniform("a"), 1) << "the copied entry now answers the name";
}

}  // namespace
