// The services' modules live in their folders; this unit keeps the library whole while
// they are few.
namespace qv_idx_services {
}
