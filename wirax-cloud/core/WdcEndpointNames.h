#pragma once

// The vendor host names and domains the endpoint tests and region patterns compare with,
// in one place. Suffix tests require a character before the suffix.
struct WdcEndpointNames {
    // The Kvy object store's public and internal service domains.
    static constexpr const char* kKvyPublicDomain = ".kvyobj.tavloncloud.com";
    static constexpr const char* kKvyInternalDomain = ".tavloncloud-inc.com";
    static constexpr const char* kGoogle = "storage.googleapis.com";
    static constexpr const char* kCosDomain = ".myqcloud.com";
    static constexpr const char* kObsDomain = ".myhuaweicloud.com";
    static constexpr const char* kS3Domain = ".amazonaws.com";
    static constexpr const char* kS3ChinaDomain = ".amazonaws.com.cn";
    // The host signed for a path-style S3 request of no known region.
    static constexpr const char* kS3NoRegionHost = "s3.unknown-region.amazonaws.com";
};
