// The faces of the case forms: what is photo, plastic and clear, and where each lies.
#include "scene/casefaces.h"
#include "scene/roundedbox.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {
SceneValues caseScene(CaseKind kind) {
    ViewModel view;
    view.selectForm(kind == CaseKind::DvdKeepCase ? 10 : kind == CaseKind::BluRayKeepCase ? 11 : 12);
    return view.scene();
}

const CaseKind AllCases[] = {CaseKind::DvdKeepCase, CaseKind::BluRayKeepCase, CaseKind::ClearJewelCase};

bool sameCorners(const BoxFace& a, const BoxFace& b) {
    for (int i = 0; i < 4; ++i)
        if (a.corners[i].x != b.corners[i].x || a.corners[i].y != b.corners[i].y ||
            a.corners[i].z != b.corners[i].z)
            return false;
    return true;
}

std::vector<BoxFace> ofMaterial(const std::vector<BoxFace>& faces, FaceMaterial material) {
    std::vector<BoxFace> chosen;
    std::copy_if(faces.begin(), faces.end(), std::back_inserter(chosen),
                 [material](const BoxFace& face) { return face.material == material; });
    return chosen;
}

const BoxFace* photoOf(const std::vector<BoxFace>& faces, int slot) {
    for (const BoxFace& face : faces)
        if (face.material == FaceMaterial::Photo && face.slot == slot) return &face;
    return nullptr;
}
} // namespace

// Every case lies within the box its bars give (the shadow, the reflection and the framing read
// that box), its normals of unit length; it shows its front, back and spine photos once each, and
// has opaque plastic and clear plastic. BoxFacesOf gives a case form's faces.
TEST(CaseFaces, EachCaseFillsItsBoxWithItsPhotosPlasticAndClearParts) {
    for (const CaseKind kind : AllCases) {
        SCOPED_TRACE(int(kind));
        const SceneValues v = caseScene(kind);
        const std::vector<BoxFace> faces = CaseFacesOf(v);
        ASSERT_FALSE(faces.empty());
        EXPECT_EQ(BoxFacesOf(v).size(), faces.size());
        glm::vec3 least(1e9f), most(-1e9f);
        for (const BoxFace& face : faces) {
            EXPECT_NEAR(glm::length(face.normal), 1.0f, 1e-5f);
            for (const FaceCorner& c : face.corners) {
                least = glm::min(least, glm::vec3(c.x, c.y, c.z));
                most = glm::max(most, glm::vec3(c.x, c.y, c.z));
            }
        }
        for (int axis = 0; axis < 3; ++axis) {
            const float half = axis == 0 ? v.HalfWidth : axis == 1 ? v.HalfHeight : v.HalfThick;
            EXPECT_NEAR(least[axis], -half, 1e-6f) << "axis " << axis;
            EXPECT_NEAR(most[axis], half, 1e-6f) << "axis " << axis;
        }
        for (const int slot : {int(FrontSlot), int(BackSlot), int(SideSlot)}) {
            const BoxFace* photo = photoOf(faces, slot);
            ASSERT_TRUE(photo) << "slot " << slot;
            // The whole photo shows, once.
            float sLeast = 1, sMost = 0, tLeast = 1, tMost = 0;
            for (const FaceCorner& c : photo->corners) {
                sLeast = std::min(sLeast, c.s), sMost = std::max(sMost, c.s);
                tLeast = std::min(tLeast, c.t), tMost = std::max(tMost, c.t);
            }
            EXPECT_NEAR(sLeast, 0, 1e-5f);
            EXPECT_NEAR(sMost, 1, 1e-5f);
            EXPECT_NEAR(tLeast, 0, 1e-5f);
            EXPECT_NEAR(tMost, 1, 1e-5f);
        }
        EXPECT_EQ(ofMaterial(faces, FaceMaterial::Photo).size(), 3u);
        EXPECT_FALSE(ofMaterial(faces, FaceMaterial::Plastic).empty());
        const std::vector<BoxFace> clear = ofMaterial(faces, FaceMaterial::Clear);
        ASSERT_FALSE(clear.empty());
        for (const BoxFace& face : clear) {
            EXPECT_GT(face.colour.a, 0.0f);
            EXPECT_LT(face.colour.a, 0.5f) << "clear plastic shows what lies behind it";
        }
    }
}

// A keep case's cover sheet lies under its sleeve: each photo face has a clear face on it, corner
// for corner. The cover's front faces the front and lies below the rim round it.
TEST(CaseFaces, AKeepCasesCoverSheetLiesUnderItsSleeveBelowItsRim) {
    for (const CaseKind kind : {CaseKind::DvdKeepCase, CaseKind::BluRayKeepCase}) {
        SCOPED_TRACE(int(kind));
        const SceneValues v = caseScene(kind);
        const std::vector<BoxFace> faces = CaseFacesOf(v);
        const std::vector<BoxFace> clear = ofMaterial(faces, FaceMaterial::Clear);
        for (const BoxFace& photo : ofMaterial(faces, FaceMaterial::Photo))
            EXPECT_TRUE(std::any_of(clear.begin(), clear.end(),
                                    [&](const BoxFace& sleeve) { return sameCorners(sleeve, photo); }))
                << "slot " << photo.slot;
        const BoxFace* front = photoOf(faces, FrontSlot);
        ASSERT_TRUE(front);
        EXPECT_EQ(front->normal, glm::vec3(0, 0, 1));
        EXPECT_LT(front->corners[0].z, v.HalfThick);
        // The rim: plastic facing the front, at the full thickness, outside the cover.
        const float coverHalfWidth = std::abs(front->corners[0].x);
        int rim = 0;
        for (const BoxFace& face : ofMaterial(faces, FaceMaterial::Plastic))
            if (face.normal == glm::vec3(0, 0, 1) && face.corners[0].z == v.HalfThick) {
                for (const FaceCorner& c : face.corners)
                    EXPECT_GE(std::max(std::abs(c.x) - coverHalfWidth,
                                       std::abs(c.y) - std::abs(front->corners[0].y)),
                              -1e-6f);
                ++rim;
            }
        EXPECT_GE(rim, 4);
    }
}

// The clear jewel case: the booklet (the front photo) lies behind the clear lid, which covers
// all of it, and in front of the tray; the back photo (the inlay) lies behind the clear back; the
// hinge along the left of the lid is frosted, more covering than the window.
TEST(CaseFaces, TheJewelCasesBookletLiesUnderTheClearLidInFrontOfTheTray) {
    const SceneValues v = caseScene(CaseKind::ClearJewelCase);
    const std::vector<BoxFace> faces = CaseFacesOf(v);
    const BoxFace* booklet = photoOf(faces, FrontSlot);
    ASSERT_TRUE(booklet);
    const float bookletZ = booklet->corners[0].z;
    const auto covers = [](const BoxFace& lid, const BoxFace& under) {
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (const FaceCorner& c : lid.corners)
            x0 = std::min(x0, c.x), x1 = std::max(x1, c.x), y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
        for (const FaceCorner& c : under.corners)
            if (c.x < x0 || c.x > x1 || c.y < y0 || c.y > y1) return false;
        return true;
    };
    const BoxFace* window = nullptr;
    const BoxFace* hinge = nullptr;
    const std::vector<BoxFace> clear = ofMaterial(faces, FaceMaterial::Clear);
    for (const BoxFace& face : clear)
        if (face.normal == glm::vec3(0, 0, 1)) (covers(face, *booklet) ? window : hinge) = &face;
    ASSERT_TRUE(window && hinge);
    EXPECT_GT(window->corners[0].z, bookletZ);
    EXPECT_GT(hinge->colour.a, window->colour.a);
    EXPECT_LT(hinge->corners[0].x, booklet->corners[0].x) << "the hinge is on the left";
    bool trayBehind = false;
    for (const BoxFace& face : ofMaterial(faces, FaceMaterial::Plastic))
        if (face.normal == glm::vec3(0, 0, 1) && face.corners[0].z < bookletZ && covers(face, *booklet))
            trayBehind = true;
    EXPECT_TRUE(trayBehind);
    const BoxFace* inlay = photoOf(faces, BackSlot);
    ASSERT_TRUE(inlay);
    bool clearBack = false;
    for (const BoxFace& face : ofMaterial(faces, FaceMaterial::Clear))
        if (face.normal == glm::vec3(0, 0, -1) && face.corners[0].z < inlay->corners[0].z &&
            covers(face, *inlay))
            clearBack = true;
    EXPECT_TRUE(clearBack);
}

// A case has the corners of its own shell: the box's rounding leaves it as it is, and its outline
// is the box's eight corners.
TEST(CaseFaces, TheBoxsRoundingLeavesACaseAsItIs) {
    for (const CaseKind kind : AllCases) {
        SCOPED_TRACE(int(kind));
        SceneValues v = caseScene(kind);
        const std::vector<BoxFace> sharp = BoxFacesOf(v);
        v.EdgeRadiusPercent = 10;
        EXPECT_EQ(EdgeRadiusOf(v), 0.0f);
        const std::vector<BoxFace> rounded = BoxFacesOf(v);
        ASSERT_EQ(rounded.size(), sharp.size());
        for (size_t i = 0; i < sharp.size(); ++i)
            EXPECT_TRUE(sameCorners(rounded[i], sharp[i])) << i;
        EXPECT_EQ(BoxOutlinePointsOf(v).size(), 8u);
    }
}
