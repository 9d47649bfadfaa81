// The math library against GLM on the same data, in the same run, pinned to one core.
//
// Each pair of benchmarks runs the same operation over the same numbers: Matrix4 products, the
// transform of 1M points, quaternion slerp and frustum-sphere tests. Output buffers are allocated
// once and reused across iterations.
#include "Core/math/Frustum.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Quaternion.h"

#include "BenchMain.h"

#define GLM_FORCE_RADIANS
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr size_t MatrixCount = 1024;
constexpr size_t PointCount = 1000000;
constexpr size_t QuatCount = 1024;
constexpr size_t SphereCount = 4096;

struct Data {
    std::vector<Matrix4> ma, mb, mout;
    std::vector<glm::mat4> ga, gb, gout;
    std::vector<Vector3> points, pout;
    std::vector<glm::vec3> gpoints, gpout;
    Matrix4 transform;
    glm::mat4 gtransform;
    std::vector<Quaternion> qa, qb;
    std::vector<glm::quat> gqa, gqb;
    std::vector<f32> t;
    std::vector<BoundingSphere> spheres;
    Frustum frustum;

    Data() {
        std::mt19937 rng(1234);
        std::uniform_real_distribution<f32> d(-1.0f, 1.0f);
        auto random_matrix = [&] {
            Matrix4 m;
            for (f32& e : m.m)
                e = d(rng);
            return m;
        };
        // GLM stores columns; loading our rows as its columns gives the transpose, so the same
        // product a b is computed there as b^T a^T over the same numbers.
        for (size_t i = 0; i < MatrixCount; ++i) {
            ma.push_back(random_matrix());
            mb.push_back(random_matrix());
            ga.push_back(glm::make_mat4(ma.back().m));
            gb.push_back(glm::make_mat4(mb.back().m));
        }
        mout.resize(MatrixCount);
        gout.resize(MatrixCount);

        transform = Matrix4::from_direction_position(Vector3(0.3f, 0.2f, 1.0f), 5.0f, -2.0f, 7.0f);
        transform.set_column(0, transform.column(0) * 1.5f);
        gtransform = glm::transpose(glm::make_mat4(transform.m));
        for (size_t i = 0; i < PointCount; ++i) {
            points.emplace_back(d(rng) * 100.0f, d(rng) * 100.0f, d(rng) * 100.0f);
            gpoints.emplace_back(points.back().x, points.back().y, points.back().z);
        }
        pout.resize(PointCount);
        gpout.resize(PointCount);

        auto random_quat = [&] {
            Quaternion q(d(rng), d(rng), d(rng), d(rng));
            const f32 len = q.length();
            return Quaternion(q.x / len, q.y / len, q.z / len, q.w / len);
        };
        for (size_t i = 0; i < QuatCount; ++i) {
            qa.push_back(random_quat());
            qb.push_back(random_quat());
            gqa.push_back(glm::quat(qa.back().w, qa.back().x, qa.back().y, qa.back().z));
            gqb.push_back(glm::quat(qb.back().w, qb.back().x, qb.back().y, qb.back().z));
            t.push_back((d(rng) + 1.0f) * 0.5f);
        }

        frustum.setup(Vector3(0, 1, 0), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), 0.5f, 200.0f, 1.3f, 0.9f);
        for (size_t i = 0; i < SphereCount; ++i)
            spheres.emplace_back(Vector3(d(rng) * 250.0f, d(rng) * 60.0f, d(rng) * 250.0f), (d(rng) + 1.0f) * 4.0f);
    }
};

Data& data() {
    static Data d;
    return d;
}

void BM_Matrix4Multiply_Tarvos(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        for (size_t i = 0; i < MatrixCount; ++i)
            Matrix4::multiply(&d.mout[i], d.ma[i], d.mb[i]);
        benchmark::DoNotOptimize(d.mout.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * MatrixCount);
}

void BM_Matrix4Multiply_GLM(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        for (size_t i = 0; i < MatrixCount; ++i)
            d.gout[i] = d.gb[i] * d.ga[i];
        benchmark::DoNotOptimize(d.gout.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * MatrixCount);
}

void BM_TransformPoints_Tarvos(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        const Matrix4 m = d.transform;
        for (size_t i = 0; i < PointCount; ++i)
            d.pout[i] = m.transform_point(d.points[i]);
        benchmark::DoNotOptimize(d.pout.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * PointCount);
}

void BM_TransformPoints_GLM(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        const glm::mat4 m = d.gtransform;
        for (size_t i = 0; i < PointCount; ++i)
            d.gpout[i] = glm::vec3(m * glm::vec4(d.gpoints[i], 1.0f));
        benchmark::DoNotOptimize(d.gpout.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * PointCount);
}

void BM_QuaternionSlerp_Tarvos(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        for (size_t i = 0; i < QuatCount; ++i) {
            Quaternion q = Quaternion::slerp(d.qa[i], d.qb[i], d.t[i]);
            benchmark::DoNotOptimize(q);
        }
    }
    state.SetItemsProcessed(state.iterations() * QuatCount);
}

void BM_QuaternionSlerp_GLM(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        for (size_t i = 0; i < QuatCount; ++i) {
            glm::quat q = glm::slerp(d.gqa[i], d.gqb[i], d.t[i]);
            benchmark::DoNotOptimize(q);
        }
    }
    state.SetItemsProcessed(state.iterations() * QuatCount);
}

void BM_FrustumSphere_Tarvos(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        u32 inside = 0;
        for (const BoundingSphere& s : d.spheres)
            inside += d.frustum.test_sphere(s);
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * SphereCount);
}

// The same cone, range and plane tests written with GLM types.
struct GlmFrustum {
    glm::vec4 planes[6];
    glm::vec3 eye, forward;
    f32 inv_sin, sin_sq, cos_sq, far_dist;

    explicit GlmFrustum(const Frustum& f) {
        for (u32 i = 0; i < 6; ++i)
            planes[i] = glm::vec4(f.plane(i).normal.x, f.plane(i).normal.y, f.plane(i).normal.z, f.plane(i).d);
        eye = glm::vec3(f.eye().x, f.eye().y, f.eye().z);
        forward = glm::vec3(f.forward().x, f.forward().y, f.forward().z);
        inv_sin = f.inv_sin();
        sin_sq = f.sin_sq();
        cos_sq = f.cos_sq();
        far_dist = f.far_distance();
    }

    bool cone(const glm::vec3& c, f32 r, f32 r_sq) const {
        const glm::vec3 dd = c - (eye - forward * (r * inv_sin));
        const f32 e = glm::dot(forward, dd);
        if (e <= 0.0f || e * e - glm::dot(dd, dd) * cos_sq <= -1e-6f)
            return false;
        const glm::vec3 d2 = c - eye;
        const f32 e2 = -glm::dot(forward, d2);
        const f32 dist_sq = glm::dot(d2, d2);
        if (e2 > 0.0f && e2 * e2 - sin_sq * dist_sq > -1e-6f && dist_sq - r_sq >= 1e-6f)
            return false;
        return dist_sq <= (far_dist + r) * (far_dist + r);
    }

    u32 test(const glm::vec3& c, f32 r, f32 r_sq) const {
        if (!cone(c, r, r_sq))
            return 0;
        for (const glm::vec4& p : planes) {
            const f32 e = glm::dot(glm::vec3(p), c) + p.w;
            if (r > std::fabs(e))
                return 2;
            if (e < -r)
                return 0;
        }
        return 1;
    }
};

void BM_FrustumSphere_GLM(benchmark::State& state) {
    Data& d = data();
    const GlmFrustum f(d.frustum);
    std::vector<glm::vec4> spheres;
    std::vector<f32> radius_sq;
    for (const BoundingSphere& s : d.spheres) {
        spheres.emplace_back(s.center.x, s.center.y, s.center.z, s.radius);
        radius_sq.push_back(s.radius_sq);
    }
    for (auto _ : state) {
        u32 inside = 0;
        for (size_t i = 0; i < spheres.size(); ++i)
            inside += f.test(glm::vec3(spheres[i]), spheres[i].w, radius_sq[i]);
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * SphereCount);
}

BENCHMARK(BM_Matrix4Multiply_Tarvos);
BENCHMARK(BM_Matrix4Multiply_GLM);
BENCHMARK(BM_TransformPoints_Tarvos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformPoints_GLM)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuaternionSlerp_Tarvos);
BENCHMARK(BM_QuaternionSlerp_GLM);
BENCHMARK(BM_FrustumSphere_Tarvos);
BENCHMARK(BM_FrustumSphere_GLM);

} // namespace

int main(int argc, char** argv) { return bench::run(argc, argv, [] { data(); }); }
